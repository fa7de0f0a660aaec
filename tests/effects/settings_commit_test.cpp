// What a filter writes to the user's registry key when it goes: its settings
// when they changed, and never defaults over stored values it could not read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "effects/Lens.h"
#include "frame/IQMMCommon.h"
#include "tests/platform/hive_probe.h"
#include "tests/platform/temp_dir.h"

namespace {
const char kKey[] = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Lens";

// The variable is read on each call, so the path follows the directory in force at that moment. It
// must be set, because a std::string cannot be built from a null pointer.
std::string HivePath() { return std::string(std::getenv("KALEIDOS_REGISTRY_DIR")) + "/user.db"; }

void Store(const std::map<std::string, std::string>& values)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size passed counts the terminating null, so an empty text is stored as one byte rather
    // than as no data.
    for (const auto& [name, text] : values)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// A missing key and a missing value give different markers, so a case can tell that the filter
// created no key at all.
std::string Stored(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[32] = {};
    // One byte of the zeroed buffer is held back, so the text stays terminated even if the stored
    // value is not. A value of more than 31 bytes fails the query and reads as missing.
    DWORD size = sizeof text - 1;
    const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? text : "<none>";
}

std::map<std::string, std::string> WholeSet()
{
    return {{"Lens_Enabled", "1"}, {"Effect_Area_Enabled", "0"}, {"Keep_Original_Surroundings", "1"},
            {"Left", "0"},         {"Top", "0"},                 {"Right", "100"},
            {"Bottom", "100"},     {"Refraction", "77"}};
}

// In stored, nullopt means that there is no key, which differs from a key with a value missing.
// The refraction left behind tells the outcomes apart: 77 was there before, 55 comes from the put.
struct CommitCase {
    const char* what;
    std::optional<std::map<std::string, std::string>> stored;
    bool change;          // a put before the filter goes
    bool explicitCommit;  // CommitSettings before it goes
    bool writes;
    const char* refraction;  // stored afterwards
};

TEST(SettingsCommit, AFilterWritesOnlyWhatChangedAndNeverOverValuesItCouldNotRead)
{
    auto with = [](const char* name, const char* text) {
        auto set = WholeSet();
        if (text)
            set[name] = text;
        else
            set.erase(name);
        return set;
    };
    const CommitCase cases[] = {
        {"nothing stored, nothing changed", std::nullopt, false, false, false, "<no key>"},
        {"nothing stored, changed", std::nullopt, true, false, true, "55"},
        {"the whole set, nothing changed", WholeSet(), false, false, false, "77"},
        {"the whole set, changed", WholeSet(), true, false, true, "55"},
        {"a value that does not parse, changed", with("Right", "ten"), true, false, false, "77"},
        {"an empty value, changed", with("Top", ""), true, false, false, "77"},
        {"a value missing, changed", with("Top", nullptr), true, false, false, "77"},
        {"a value that does not parse, saved on purpose", with("Right", "ten"), true, true, true, "55"},
    };
    for (const CommitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedRegistryDir registry;
        HKEY other = nullptr;
        // The hive exists, so writes can be counted from the start.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &other, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(other);
        if (c.stored) Store(*c.stored);
        // Counting starts after Store, so the writes that set the case up do not pass for the
        // filter's own.
        CountHiveWrites(HivePath());

        HRESULT hr = S_OK;
        CUnknown* made = CQLensFilter::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // The object starts with no references, so this one keeps it alive and the matching
        // release destroys it. The checks come after that release because the settings are written
        // as the filter goes.
        made->NonDelegatingAddRef();
        auto* lens = dynamic_cast<CQLensFilter*>(made);
        if (c.change) lens->put_Refraction(55);
        if (c.explicitCommit) {
            EXPECT_EQ(static_cast<IQMMCommon*>(lens)->CommitSettings(), S_OK);
        }
        made->NonDelegatingRelease();

        EXPECT_EQ(HiveWrites(HivePath()) > 0, c.writes) << HiveWrites(HivePath());
        EXPECT_EQ(Stored("Refraction"), c.refraction);
    }
}

TEST(SettingsCommit, ADamagedRegistryIsNeverWrittenOver)
{
    ScopedRegistryDir registry;
    const std::string damaged(8192, 'k');
    WriteText(HivePath(), damaged);
    HRESULT hr = S_OK;
    CUnknown* made = CQLensFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    made->NonDelegatingAddRef();
    auto* lens = dynamic_cast<CQLensFilter*>(made);
    EXPECT_EQ(static_cast<IQMMCommon*>(lens)->LoadSettings(), E_FAIL);
    // This leaves a change pending, so both the explicit commit and the release have something to
    // write, and the file must survive the two.
    lens->put_Refraction(55);
    // Unlike a value that does not parse, a damaged file stops even an explicit commit.
    EXPECT_EQ(static_cast<IQMMCommon*>(lens)->CommitSettings(), E_FAIL);
    made->NonDelegatingRelease();
    EXPECT_EQ(ReadText(HivePath()), damaged);
}
}  // namespace
