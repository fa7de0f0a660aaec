// The filter mapper's records and their enumeration.
#include <gtest/gtest.h>

#include "frame/ModuleIds.h"
#include "platform/com/cocreate.h"
#include "platform/media/mapper.h"
#include "server_fixtures.h"

namespace {

// Registers filters through IFilterMapper2, reads them back with EnumerateCategoryFilters and
// checks the errors for refused or damaged input. The mapper comes from CoCreateInstance in SetUp,
// while the registry directory is already in place as a member. The round trip goes from pin
// structures to records and to the raw values under the category's Instance key, and the damage
// test overwrites one of those values between registering and enumerating. The last test covers
// CoCreateInstance itself and uses no fixture, so it opens its own registry directory.
class MapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)),
                  S_OK);
    }
    void TearDown() override { mapper->Release(); }

    // Built before SetUp and destroyed after TearDown, so the mapper lives wholly inside this
    // registry.
    ScopedRegistryDir registry;
    IFilterMapper2* mapper = nullptr;
    const CLSID filter = kaleidos_ids::FromBase(600);
    const CLSID category = kaleidos_ids::FromBase(601);
};

}  // namespace

TEST_F(MapperTest, PinsAndInstanceNamesRoundTrip)
{
    const GUID minor = kaleidos_ids::FromBase(602);
    // The entries hold pointers to GUIDs, so minor must outlive the RegisterFilter call. The
    // second entry checks that a null subtype survives storage.
    const REGPINTYPES types[2] = {{&MEDIATYPE_Video, &minor}, {&MEDIATYPE_Video, &GUID_NULL}};
    // Each of the four booleans is TRUE on exactly one pin: rendered and zero on "In", output and
    // many on "Out". Two flags swapped in the record would therefore show.
    const REGFILTERPINS pins[2] = {
        {u"In", TRUE, FALSE, TRUE, FALSE, nullptr, nullptr, 2, types},
        {u"Out", FALSE, TRUE, FALSE, TRUE, &category, u"In", 0, nullptr},
    };
    const REGFILTER2 rf{1, 0x123456, 2, pins};
    // A non-null start value proves that RegisterFilter clears the moniker and does not merely
    // leave it alone.
    IMoniker* moniker = reinterpret_cast<IMoniker*>(1);
    ASSERT_EQ(mapper->RegisterFilter(filter, u"Näme", &moniker, &category, u"instance one", &rf), S_OK);
    EXPECT_EQ(moniker, nullptr);

    std::vector<RegisteredFilter> found;
    ASSERT_EQ(EnumerateCategoryFilters(category, &found), S_OK);
    ASSERT_EQ(found.size(), 1u);
    const RegisteredFilter& f = found[0];
    EXPECT_EQ(f.instance, "instance one");
    EXPECT_EQ(f.name, u"Näme");
    EXPECT_EQ(f.clsid, filter);
    EXPECT_EQ(f.merit, 0x123456u);
    ASSERT_EQ(f.pins.size(), 2u);
    EXPECT_EQ(f.pins[0].name, u"In");
    EXPECT_EQ(f.pins[0].flags, REG_PINFLAG_B_RENDERER | REG_PINFLAG_B_ZERO);
    // The null filter and pin pointers of "In" come back as CLSID_NULL and an empty string.
    EXPECT_EQ(f.pins[0].connectsToFilter, CLSID_NULL);
    EXPECT_EQ(f.pins[0].connectsToPin, u"");
    ASSERT_EQ(f.pins[0].types.size(), 2u);
    EXPECT_EQ(f.pins[0].types[0].minor, minor);
    EXPECT_EQ(f.pins[0].types[1].minor, GUID_NULL);
    EXPECT_EQ(f.pins[1].flags, REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY);
    EXPECT_EQ(f.pins[1].connectsToFilter, category);
    EXPECT_EQ(f.pins[1].connectsToPin, u"In");
    EXPECT_TRUE(f.pins[1].types.empty());

    // Where a Windows mapper keeps it.
    const std::string key = "CLSID\\" + GuidToString(category) + "\\Instance\\instance one";
    // ReadValue returns raw bytes with the terminator. The name takes five bytes in UTF-8 plus the
    // NUL, and the length of 6 is given because a plain literal would stop at the NUL.
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, key, "FriendlyName"), std::string("N\xC3\xA4me\0", 6));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, key, "CLSID"), GuidToString(filter) + std::string(1, '\0'));

    EXPECT_EQ(mapper->UnregisterFilter(&category, u"instance one", filter), S_OK);
    EXPECT_EQ(mapper->UnregisterFilter(&category, u"instance one", filter), HResultFromWin32(ERROR_FILE_NOT_FOUND));
    // The vector still holds the earlier record, so this also shows that enumeration replaces its
    // contents.
    ASSERT_EQ(EnumerateCategoryFilters(category, &found), S_OK);
    EXPECT_TRUE(found.empty());
}

TEST_F(MapperTest, RefusedRequests)
{
    const REGFILTER2 v2{2, MERIT_NORMAL, 0, nullptr};
    EXPECT_EQ(mapper->RegisterFilter(filter, u"F", nullptr, nullptr, nullptr, &v2), E_NOTIMPL);
    // Claims one pin but gives no array to read it from.
    const REGFILTER2 noPins{1, MERIT_NORMAL, 1, nullptr};
    EXPECT_EQ(mapper->RegisterFilter(filter, u"F", nullptr, nullptr, nullptr, &noPins), E_POINTER);
    // A valid record, so the instance name is the only thing left to refuse.
    const REGFILTER2 ok{1, MERIT_NORMAL, 0, nullptr};
    // An instance name is one key name, never a path.
    EXPECT_EQ(mapper->RegisterFilter(filter, u"F", nullptr, &category, u"..\\..\\x", &ok), E_INVALIDARG);
    EXPECT_EQ(mapper->UnregisterFilter(&category, u"a\\b", filter), E_INVALIDARG);
    IEnumMoniker* e = nullptr;
    EXPECT_EQ(mapper->EnumMatchingFilters(&e, 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr, FALSE, FALSE, 0,
                                          nullptr, nullptr, nullptr),
              E_NOTIMPL);
    RegisteredCategory info;
    // The refused calls above leave no record of the category behind.
    EXPECT_EQ(QueryCategory(category, &info), HResultFromWin32(ERROR_FILE_NOT_FOUND));
}

// A damaged FilterData value is reported, never read past its end.
TEST_F(MapperTest, DamagedRecordsAreReported)
{
    const REGPINTYPES type{&MEDIATYPE_Video, &GUID_NULL};
    const REGFILTERPINS pin{u"In", FALSE, FALSE, FALSE, FALSE, nullptr, u"Out", 1, &type};
    const REGFILTER2 rf{1, MERIT_NORMAL, 1, &pin};
    ASSERT_EQ(mapper->RegisterFilter(filter, u"F", nullptr, &category, nullptr, &rf), S_OK);
    // With no instance name given, the key is named by the filter's class id.
    const std::string key = "CLSID\\" + GuidToString(category) + "\\Instance\\" + GuidToString(filter);
    const std::string good = *ReadValue(HKEY_CLASSES_ROOT, key, "FilterData");

    // One pin was stored, so the two bytes turn a count of 1 into 65535 while data for a single
    // pin follows.
    std::string hugeCount = good;
    hugeCount[8] = '\xFF';  // pin count
    hugeCount[9] = '\xFF';
    // One byte short, one byte too many, the false count, and no bytes at all. Each is made from
    // the good record, so each kind of damage is tested alone.
    for (const std::string& bad : {good.substr(0, good.size() - 1), good + "x", hugeCount, std::string()}) {
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_WRITE, &h), ERROR_SUCCESS);
        RegSetValueExA(h, "FilterData", 0, REG_BINARY, reinterpret_cast<const BYTE*>(bad.data()),
                       static_cast<DWORD>(bad.size()));
        RegCloseKey(h);
        std::vector<RegisteredFilter> found;
        EXPECT_EQ(EnumerateCategoryFilters(category, &found), HResultFromWin32(ERROR_BADDB));
        EXPECT_TRUE(found.empty());
    }
}

TEST(CoCreate, ClassesWithoutAServer)
{
    ScopedRegistryDir registry;
    const CLSID clsid = kaleidos_ids::FromBase(700);
    // Not null at first, so the check below shows that a failed call clears the pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    const std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const std::string missing = registry.Dir().File("missing.so");
    // The null name is the key's default value, which holds the server path; the size counts the
    // terminator.
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(missing.c_str()),
                   static_cast<DWORD>(missing.size() + 1));
    RegCloseKey(h);
    // The class is now registered but its file is missing, which has its own error, distinct from
    // an unknown class.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_DLLNOTFOUND);
    // A local-server-only request finds no in-process server.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
}
