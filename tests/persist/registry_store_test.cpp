/*
 * Checks the registry store under HKEY_CURRENT_USER: a load without a key, a round trip as decimal
 * text, and values the serializer didn't write. The tests save and load through the persistence
 * front end and use the raw registry calls to look at, or tamper with, what lies in between. Each
 * test has its own key path, so their values don't mix.
 */
#include "persist/RegistryStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "persist/PersistenceImpl.h"
#include "platform/temp_dir.h"

namespace {
// Like the other serializers it sets defaults before reading, here 1 to 4 in key order. A failed
// load can therefore be traced to its key by the first field still at its default.
class CFourKeys final : public IQWSerializable {
public:
    HRESULT Serialize(CQWArchive& ar) override
    {
        if (ar.IsLoading()) {
            v[0] = 1;
            v[1] = 2;
            v[2] = 3;
            v[3] = 4;
        }
        static const char* keys[] = {"Aging_Enabled", "Left", "Color", "Count"};
        for (int i = 0; i < 4; ++i) {
            const HRESULT hr = ExchangeLong(ar, v[i], keys[i]);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    std::atomic<LONG> v[4]{};
};

std::string KeyFor(const char* test) { return std::string("SOFTWARE\\Kaleidos Tests\\") + test; }

std::string ReadText(const std::string& path, const char* name, DWORD* typeOut = nullptr)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[64] = {};
    DWORD size = sizeof buf, type = 0;
    const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (typeOut) *typeOut = type;
    return rc == ERROR_SUCCESS ? std::string(buf) : "<none>";
}
}  // namespace

TEST(RegistryStore, FirstLoadKeepsDefaultsAndCreatesNothing)
{
    ScopedRegistryDir registry;
    const std::string path = KeyFor("first");
    CQWPersistenceImpl front;
    CFourKeys obj;
    // A first start looks like this: the load reports E_FAIL, and the caller goes on with the
    // defaults already set.
    EXPECT_EQ(front.LoadFromRegistry(HKEY_CURRENT_USER, path.c_str(), &obj), E_FAIL);
    EXPECT_EQ(obj.v[3].load(), 4);
    // Reading needs no write access: not even the hive's file is made.
    EXPECT_TRUE(std::filesystem::is_empty(registry.Dir().Path()));
    EXPECT_EQ(CQWRegReadablePersistence::HoldsValues(HKEY_CURRENT_USER, path.c_str()), S_FALSE);
}

TEST(RegistryStore, SaveWritesDecimalTextAndLoadsItBack)
{
    const std::string path = KeyFor("roundtrip");
    CQWPersistenceImpl front;
    CFourKeys obj;
    obj.v[0] = 1;
    obj.v[1] = -1;
    obj.v[2] = static_cast<LONG>(0xC0C0C0C0u);
    obj.v[3] = 0x10101010;
    ASSERT_EQ(front.SaveToRegistry(HKEY_CURRENT_USER, path.c_str(), &obj), S_OK);
    DWORD type = 0;
    EXPECT_EQ(ReadText(path, "Left", &type), "-1");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(ReadText(path, "Color"), "-1061109568");
    EXPECT_EQ(ReadText(path, "Count"), "269488144");
    // Saving again over existing values must update them, not only create new ones.
    obj.v[1] = 77;
    ASSERT_EQ(front.SaveToRegistry(HKEY_CURRENT_USER, path.c_str(), &obj), S_OK);
    EXPECT_EQ(ReadText(path, "Left"), "77");

    CFourKeys back;
    ASSERT_EQ(front.LoadFromRegistry(HKEY_CURRENT_USER, path.c_str(), &back), S_OK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.v[i].load(), obj.v[i].load()) << i;
}

TEST(RegistryStore, ForeignValuesStopTheLoadOrAreLeftAlone)
{
    const std::string path = KeyFor("foreign");
    CQWPersistenceImpl front;
    CFourKeys obj;
    obj.v[1] = 50;
    ASSERT_EQ(front.SaveToRegistry(HKEY_CURRENT_USER, path.c_str(), &obj), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Color is the third key. Its wrong type stops the load there, so Left keeps the stored 50
    // while Color and Count show their defaults 3 and 4.
    const DWORD dword = 9;
    RegSetValueExA(key, "Color", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof dword);
    RegSetValueExA(key, "Unknown", 0, REG_SZ, reinterpret_cast<const BYTE*>("keep"), 5);
    RegCloseKey(key);

    CFourKeys back;
    EXPECT_EQ(front.LoadFromRegistry(HKEY_CURRENT_USER, path.c_str(), &back), E_FAIL);
    EXPECT_EQ(back.v[1].load(), 50);
    EXPECT_EQ(back.v[2].load(), 3);
    EXPECT_EQ(back.v[3].load(), 4);

    // Saving writes the serializer's own keys and leaves "Unknown" in place, unlike the INI store,
    // which drops stray keys from its section.
    ASSERT_EQ(front.SaveToRegistry(HKEY_CURRENT_USER, path.c_str(), &obj), S_OK);
    EXPECT_EQ(ReadText(path, "Unknown"), "keep");

    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The type is right this time but the text is no number, so the load stops at the second key
    // and Left shows its default 2. The size of 4 counts the terminator.
    RegSetValueExA(key, "Left", 0, REG_SZ, reinterpret_cast<const BYTE*>("ten"), 4);
    RegCloseKey(key);
    CFourKeys letters;
    EXPECT_EQ(front.LoadFromRegistry(HKEY_CURRENT_USER, path.c_str(), &letters), E_FAIL);
    EXPECT_EQ(letters.v[1].load(), 2);
}
