// INI files: the private-profile reader and writer, and a filter's import.
// A write changes only what it was asked to.
#include "fuzz_support.h"
#include "platform/win32/profile.h"

namespace {
// A null `section` lists the section names, otherwise the keys of that section. The names lie back
// to back, each ended by a null: for "A\0B\0" with n = 4 the loop takes A at 0, B at 2 and stops
// at 4.
std::vector<std::string> List(const char* section, const std::string& file)
{
    std::vector<char> buffer(8192);
    const DWORD n = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                             file.c_str());
    std::vector<std::string> names;
    for (size_t at = 0; at < n;) {
        names.emplace_back(buffer.data() + at);
        at += names.back().size() + 1;
    }
    return names;
}

std::string Value(const char* section, const char* key, const std::string& file)
{
    char buffer[300];
    GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, file.c_str());
    return buffer;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t which = in.Byte();
    const std::string file = ScratchFile("settings.ini", in.Rest());

    // What the other sections hold before a write into one of its own.
    std::vector<std::pair<std::string, std::string>> before;
    const std::vector<std::string> sections = List(nullptr, file);
    // At most 8 sections of 8 keys, so 64 pairs, which bounds the work of one run.
    for (size_t s = 0; s < sections.size() && s < 8; ++s) {
        if (sections[s].find_first_not_of(" \t") == std::string::npos) continue;
        const std::vector<std::string> keys = List(sections[s].c_str(), file);
        for (size_t k = 0; k < keys.size() && k < 8; ++k) before.emplace_back(sections[s], keys[k]);
    }
    std::vector<std::string> values;
    // Must run before the first write; values[i] belongs to before[i].
    for (const auto& [section, key] : before) values.push_back(Value(section.c_str(), key.c_str(), file));

    // The write may fail on a file like this; only a write that reports success is held to its
    // result.
    if (WritePrivateProfileStringA("Fuzz Written", "Written", "one value", file.c_str())) {
        if (Value("Fuzz Written", "Written", file) != "one value") abort();
        for (size_t i = 0; i < before.size(); ++i) {
            const auto& [section, key] = before[i];
            // Names the fuzzer made may match the written ones in another case.
            if (section.find("uzz") != std::string::npos) continue;
            if (Value(section.c_str(), key.c_str(), file) != values[i]) abort();
        }
    }
    // The block is a list of null-ended strings closed by an extra null, which the literal's own
    // terminator supplies.
    if (WritePrivateProfileSectionA("Fuzz Section", "A=1\0B=2\0", file.c_str())) {
        if (Value("Fuzz Section", "A", file) != "1" || Value("Fuzz Section", "B", file) != "2") abort();
    }

    CQEFXCommon* filter = NewEffectFilter(which);
    if (!filter) return 0;
    IQMMCommon* common = InterfaceOf<IQMMCommon>(filter, IID_IQMMCommon);
    // The import gets the whole input, including the first byte that chose the filter and that
    // settings.ini leaves out.
    BSTR name = BstrFromUtf8(ScratchFile("import.ini", std::vector<uint8_t>(data, data + size)));
    common->ImportSettings(name);
    SysFreeString(name);
    common->LoadSettings();
    ReleaseFilter(filter);
    return 0;
}
