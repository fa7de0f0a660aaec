// The registry values a filter reads its settings from: any names, types and
// bytes under the effect's key, read by the filter and by the enumeration.
#include "fuzz_support.h"
#include "persist/RegistryStore.h"
#include "platform/win32/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const kaleidos_desc::Effect& desc = *kaleidos_desc::kEffects[in.Byte() % kaleidos_desc::kEffectCount];
    FuzzScratch();
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE");
    {
        // One transaction: the values arrive together, as a save writes them.
        RegistryTransaction tx;
        if (tx.Begin(HKEY_CURRENT_USER, true) != ERROR_SUCCESS) abort();
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, desc.settingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            abort();
        const size_t count = in.Below(2 * desc.params.size() + 1);
        for (size_t i = 0; i < count && in.Left() > 0; ++i) {
            // Mostly the filter's own names, so its reader meets them.
            const uint8_t pick = in.Byte();
            std::string name;
            if (pick < 200) {
                name = desc.params[pick % desc.params.size()].key;
            } else {
                const std::vector<uint8_t> raw = in.Bytes(in.Below(12));
                name.assign(raw.begin(), raw.end());
                name.resize(std::strlen(name.c_str()));
            }
            const DWORD type = in.Byte() % 6;
            const std::vector<uint8_t> bytes = in.Bytes(in.Below(24));
            RegSetValueExA(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
        }
        RegCloseKey(key);
        tx.Commit();
    }

    CQWRegReadablePersistence::HoldsValues(HKEY_CURRENT_USER, desc.settingsKey);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, desc.settingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0; i < 64; ++i) {
            char name[8];
            BYTE bytes[8];
            DWORD nameSize = sizeof name, byteSize = in.Below(sizeof bytes + 1), type = 0;
            const LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, bytes, &byteSize);
            if (rc == ERROR_NO_MORE_ITEMS) break;
        }
        RegCloseKey(key);
    }

    // The filter loads what it can; unchanged, it writes nothing when it goes.
    for (size_t index = 0; index < kaleidos_desc::kEffectCount; ++index) {
        if (kaleidos_desc::kEffects[index] != &desc) continue;
        CQEFXCommon* filter = NewEffectFilter(index);
        if (!filter) return 0;
        InterfaceOf<IQMMCommon>(filter, IID_IQMMCommon)->LoadSettings();
        ReleaseFilter(filter);
    }
    return 0;
}
