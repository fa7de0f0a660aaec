// Self-registration: what DllRegisterServer writes, what DllUnregisterServer
// removes and keeps, over every entry of the template table.
#include <string>

#include <gtest/gtest.h>

#include "frame/ModuleIds.h"
#include "platform/com/bstr.h"
#include "platform/media/mapper.h"
#include "server/Exports.h"
#include "server/Registration.h"
#include "server/Templates.h"
#include "server_fixtures.h"

namespace {

// Calls DllRegisterServer and DllUnregisterServer and compares the registry with g_Templates. An
// entry with a create function must have a class key, and an entry with filter setup data must
// appear in both filter categories. The fixture supplies the module path that the keys must name
// and collects the message boxes. Each test registers for itself, since gtest builds a new
// fixture, and with it a new registry directory, for every test.
std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }
// ReadValue keeps the stored terminator, so an expected string needs one too: Sz("Both") is five
// bytes long.
std::string Sz(const std::string& s) { return s + std::string(1, '\0'); }

// Returns the first match, or null. The pointer leads into the caller's vector and holds only
// while that vector is unchanged.
const RegisteredFilter* Find(const std::vector<RegisteredFilter>& filters, REFCLSID clsid)
{
    for (const RegisteredFilter& f : filters)
        if (f.clsid == clsid) return &f;
    return nullptr;
}

// A snapshot keyed by path and value name, with type and bytes as content, so two are equal only
// when keys, types and data all agree.
std::map<std::string, std::string> Machine()
{
    std::map<std::string, std::string> all;
    DumpTree(HKEY_LOCAL_MACHINE, "", &all);
    return all;
}

}  // namespace

class RegistrationTest : public ServerTest {};

TEST_F(RegistrationTest, ClassKeysNameTheModule)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    for (const CFactoryTemplate& t : g_Templates) {
        SCOPED_TRACE(Utf16ToUtf8(t.m_Name));
        const std::string key = ClassKey(*t.m_ClsID);
        // An entry without a create function cannot be instantiated, so it must not get a class
        // key.
        if (!t.m_lpfnNew) {
            EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
            continue;
        }
        DWORD type = 0;
        // A null value name reads the key's default value, here the class's display name.
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, key, nullptr, &type), Sz(Utf16ToUtf8(t.m_Name)));
        EXPECT_EQ(type, REG_SZ);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), Sz(kPath));
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", &type), Sz("Both"));
        EXPECT_EQ(type, REG_SZ);
    }
    const std::string version = kVersionKeyPath;
    // The lengths count the terminator: seven letters and a NUL make 8, and "2.0" with its NUL
    // makes 4.
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, version, "Version"), std::string("Release\0", 8));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, version, "VersionNumber"), std::string("2.0\0", 4));
}

// The default category holds each filter with its two pins, the module's own
// category holds it without pins; both at merit 0x200000.
TEST_F(RegistrationTest, FiltersInBothCategories)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    RegisteredCategory category;
    ASSERT_EQ(QueryCategory(CLSID_QWMMVideoProcessorsCategory, &category), S_OK);
    EXPECT_EQ(Utf16ToUtf8(category.name), "QWMM Video Processors");
    EXPECT_EQ(category.merit, 0x200000u);

    std::vector<RegisteredFilter> defaults, own;
    ASSERT_EQ(EnumerateCategoryFilters(CLSID_LegacyAmFilterCategory, &defaults), S_OK);
    ASSERT_EQ(EnumerateCategoryFilters(CLSID_QWMMVideoProcessorsCategory, &own), S_OK);
    size_t filters = 0;
    for (const CFactoryTemplate& t : g_Templates) {
        if (!t.m_pAMovieSetup_Filter) continue;
        ++filters;
        SCOPED_TRACE(Utf16ToUtf8(t.m_Name));
        // Both pointers lead into the vectors above, which stay unchanged through the loop.
        const RegisteredFilter* d = Find(defaults, *t.m_ClsID);
        const RegisteredFilter* o = Find(own, *t.m_ClsID);
        ASSERT_TRUE(d && o);
        for (const RegisteredFilter* f : {d, o}) {
            EXPECT_EQ(f->name, std::u16string(t.m_Name));
            EXPECT_EQ(f->merit, 0x200000u);
            // The instance key is named by the class id, as the mapper does when no instance name
            // is given.
            EXPECT_EQ(f->instance, GuidToString(*t.m_ClsID));
        }
        EXPECT_TRUE(o->pins.empty());
        ASSERT_EQ(d->pins.size(), 2u);
        const char16_t* names[2] = {u"Input", u"Output"};
        for (int i = 0; i < 2; ++i) {
            // Pin 0 is the input and pin 1 the output. Each names the other as its partner through
            // names[1 - i], so "Input" connects to "Output" and the reverse.
            const RegisteredPin& p = d->pins[i];
            EXPECT_EQ(p.name, names[i]);
            EXPECT_EQ(p.flags, i == 1 ? REG_PINFLAG_B_OUTPUT : 0u);  // not rendered, not zero, not many
            EXPECT_EQ(p.connectsToFilter, CLSID_NULL);
            EXPECT_EQ(p.connectsToPin, names[1 - i]);
            ASSERT_EQ(p.types.size(), 1u);
            EXPECT_EQ(p.types[0].major, MEDIATYPE_Video);
            EXPECT_EQ(p.types[0].minor, GUID_NULL);
        }
    }
    // Without a fixed count, a table that had lost its filter entries would pass the loop
    // unchecked.
    EXPECT_EQ(filters, 7u);
    // Every filter was found above, so equal sizes mean that neither category holds a stray
    // record.
    EXPECT_EQ(defaults.size(), filters);
    EXPECT_EQ(own.size(), filters);
}

TEST_F(RegistrationTest, RegisteringTwiceEqualsOnce)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const auto once = Machine();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(Machine(), once);
}

// Here the module's path holds no type library: one "Error" box, and the
// result stays that of the class registration.
TEST_F(RegistrationTest, FailingTypeLibraryShowsOneBoxAndKeepsTheResult)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The fixture's sink records the box and answers at once, so nothing waits for a user.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, MB_OK);
    // The result-code text is empty while the trace is off.
    EXPECT_EQ(boxes[0].text, std::string("Failed  to register type library: ") + kPath);
    // The steps after it still ran.
    EXPECT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, kVersionKeyPath, "Version"));
}

TEST_F(RegistrationTest, UnregisteringRemovesClassesAndFiltersAndKeepsTheRest)
{
    // A filter's settings key, as its destructor would leave it.
    const std::string settings = std::string(kVersionKeyPath) + "\\Lens";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settings.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of 3 is the two digits and the terminator, which the check after unregistration
    // expects back unchanged.
    RegSetValueExA(key, "Refraction", 0, REG_SZ, reinterpret_cast<const BYTE*>("40"), 3);
    RegCloseKey(key);

    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    // Covers the entries without a create function as well; they had no class key to begin with.
    for (const CFactoryTemplate& t : g_Templates) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*t.m_ClsID)));
    std::vector<RegisteredFilter> defaults, own;
    ASSERT_EQ(EnumerateCategoryFilters(CLSID_LegacyAmFilterCategory, &defaults), S_OK);
    ASSERT_EQ(EnumerateCategoryFilters(CLSID_QWMMVideoProcessorsCategory, &own), S_OK);
    EXPECT_TRUE(defaults.empty());
    EXPECT_TRUE(own.empty());

    RegisteredCategory category;
    // Only the filters leave the category; its own record, with name and merit, stays.
    EXPECT_EQ(QueryCategory(CLSID_QWMMVideoProcessorsCategory, &category), S_OK);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, settings, "Refraction"), std::string("40\0", 3));
    // The version values go from the hive registration wrote them to; the key stays.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kVersionKeyPath));
    // ReadValue gives nullopt for a missing key as well as a missing value. The check above shows
    // that the key exists, so here it is the value that is gone.
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kVersionKeyPath, "Version"));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kVersionKeyPath, "VersionNumber"));

    // Unregistering what is not registered succeeds.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

// Filters of other modules in the same categories are left alone.
TEST_F(RegistrationTest, UnregisteringLeavesOtherFilters)
{
    ASSERT_EQ(DllRegisterServer(), S_OK);
    HRESULT hr = S_OK;
    // Made directly, without class registration. The object starts with no reference, the query
    // below takes the first one, and mapper->Release() ends it.
    CUnknown* created = CFilterMapper2::CreateInstance(nullptr, &hr);
    IFilterMapper2* mapper = nullptr;
    ASSERT_EQ(created->NonDelegatingQueryInterface(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)), S_OK);
    const CLSID other = kaleidos_ids::FromBase(500);
    const REGFILTER2 rf{1, MERIT_NORMAL, 0, nullptr};
    // A null category means the default one, which is why the loop below looks in
    // CLSID_LegacyAmFilterCategory.
    ASSERT_EQ(mapper->RegisterFilter(other, u"Other", nullptr, nullptr, nullptr, &rf), S_OK);
    ASSERT_EQ(mapper->RegisterFilter(other, u"Other", nullptr, &CLSID_QWMMVideoProcessorsCategory, nullptr, &rf), S_OK);
    mapper->Release();

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    for (const GUID& category : {CLSID_LegacyAmFilterCategory, CLSID_QWMMVideoProcessorsCategory}) {
        std::vector<RegisteredFilter> left;
        ASSERT_EQ(EnumerateCategoryFilters(category, &left), S_OK);
        // Exactly one record in each category: the module's own are gone and the foreign one is
        // untouched.
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].clsid, other);
    }
}
