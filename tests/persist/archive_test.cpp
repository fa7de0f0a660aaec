/*
 * Checks how an archive run moves values between a serializer and a store, and how errors come
 * back to the caller. RunWith hands RunSerialize a factory for an in-memory store; the serializer
 * then exchanges its keys through the archive, which reaches the store's ReadValue or WriteValue.
 * The map and the destruction counter belong to the test and outlive the store, so both can be
 * checked after the run. The last test covers the conversion between numbers and text by itself.
 */
#include "persist/Archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "persist/PersistenceImpl.h"
#include "persist/ScalarText.h"

namespace {
// Keeps values by name in memory; a missing name fails the read as the text
// stores do, and writes fail once `writesLeft` runs out.
class CMemoryStore final : public CRefCountImpl<IQWPersistence> {
public:
    CMemoryStore(std::map<std::string, LONG>& values, int* destroyed, int writesLeft = 1000)
        : m_values(values), m_destroyed(destroyed), m_writesLeft(writesLeft)
    {
    }
    ~CMemoryStore() override { ++*m_destroyed; }
    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind, VARTYPE) override
    {
        auto it = m_values.find(name);
        // A size other than that of a LONG fails like a missing name, so the memcpy below stays
        // inside the caller's buffer.
        if (it == m_values.end() || size != sizeof(LONG)) return E_FAIL;
        std::memcpy(data, &it->second, sizeof(LONG));
        return S_FALSE;  // a success other than S_OK is passed on as S_OK
    }
    HRESULT WriteValue(const void* data, ULONG, const char* name, ValueKind, VARTYPE) override
    {
        // The count is tested before it drops: with writesLeft at 2, A and B pass and C finds 0
        // and fails.
        if (m_writesLeft-- <= 0) return STG_E_MEDIUMFULL;
        std::memcpy(&m_values[name], data, sizeof(LONG));
        return S_OK;
    }

private:
    std::map<std::string, LONG>& m_values;
    int* m_destroyed;
    int m_writesLeft;
};

// A serializer with the shape every effect's has: defaults first, keys in a
// fixed order, clamps after a complete read.
class CThreeKeys final : public IQWSerializable {
public:
    HRESULT Serialize(CQWArchive& ar) override
    {
        // Defaults come before the first read, so a load that stops early leaves defaults, not old
        // values, in the keys it never reached.
        if (ar.IsLoading()) {
            a = 1;
            b = 2;
            c = 3;
        }
        const char* keys[] = {"A", "B", "C"};
        std::atomic<LONG>* fields[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            HRESULT hr = ExchangeLong(ar, *fields[i], keys[i]);
            // Leaving at the first failure also skips the clamp below, and fields already read
            // keep their loaded values.
            if (FAILED(hr)) return hr;
        }
        if (ar.IsLoading() && c > 100) c = 100;
        return S_OK;
    }
    std::atomic<LONG> a{0}, b{0}, c{0};
};

// The factory allocates a new store for the run and RunSerialize has to let go of it; a counter of
// 1 afterwards shows it was destroyed exactly once.
HRESULT RunWith(std::map<std::string, LONG>& values, int mode, IQWSerializable* obj, int* destroyed, int writes = 1000)
{
    return CQWPersistenceImpl::RunSerialize([&] { return new CMemoryStore(values, destroyed, writes); }, mode, obj);
}
}  // namespace

TEST(Archive, LoadSetsDefaultsFirstAndStopsAtTheFirstMissingKey)
{
    std::map<std::string, LONG> values{{"A", 10}, {"C", 30}};
    CThreeKeys obj;
    // 99 is neither a default nor a stored value, so a field the load failed to reset would show
    // up.
    obj.a = obj.b = obj.c = 99;
    int destroyed = 0;
    EXPECT_EQ(RunWith(values, CQWArchive::Loading, &obj, &destroyed), E_FAIL);
    EXPECT_EQ(obj.a.load(), 10);
    EXPECT_EQ(obj.b.load(), 2);
    EXPECT_EQ(obj.c.load(), 3);  // not read: keeps its default
    EXPECT_EQ(destroyed, 1);
}

TEST(Archive, CompleteLoadAppliesClampsAndReportsSOk)
{
    std::map<std::string, LONG> values{{"A", -1}, {"B", 0x10101010}, {"C", 500}};
    CThreeKeys obj;
    int destroyed = 0;
    EXPECT_EQ(RunWith(values, CQWArchive::Loading, &obj, &destroyed), S_OK);
    EXPECT_EQ(obj.a.load(), -1);
    EXPECT_EQ(obj.b.load(), 0x10101010);
    EXPECT_EQ(obj.c.load(), 100);
}

TEST(Archive, StoreStopsAtTheFirstFailingWriteAndKeepsWhatWasWritten)
{
    std::map<std::string, LONG> values;
    CThreeKeys obj;
    obj.a = 7;
    obj.b = 8;
    obj.c = 9;
    int destroyed = 0;
    // Two writes are allowed, so C is refused; the map keeps A and B because this store has no
    // rollback.
    EXPECT_EQ(RunWith(values, CQWArchive::Storing, &obj, &destroyed, 2), STG_E_MEDIUMFULL);
    EXPECT_EQ(values, (std::map<std::string, LONG>{{"A", 7}, {"B", 8}}));
    EXPECT_EQ(destroyed, 1);
}

TEST(Archive, ExceptionsFromTheStoreBecomeTheirHResult)
{
    class CThrowing final : public CRefCountImpl<IQWPersistence> {
    public:
        HRESULT ReadValue(void*, ULONG, const char*, ValueKind, VARTYPE) override
        {
            throw CQWHRFailedException{E_ACCESSDENIED};
        }
        HRESULT WriteValue(const void*, ULONG, const char*, ValueKind, VARTYPE) override { return S_OK; }
    };
    CThreeKeys obj;
    EXPECT_EQ(CQWPersistenceImpl::RunSerialize([] { return new CThrowing; }, CQWArchive::Loading, &obj),
              E_ACCESSDENIED);
    // A factory that yields no store is reported as being out of memory, and the serializer isn't
    // needed for that.
    EXPECT_EQ(CQWPersistenceImpl::RunSerialize([]() -> IQWPersistence* { return nullptr; }, 1, &obj), E_OUTOFMEMORY);

    class CNoSerializer final : public IQWSerializable {
    public:
        HRESULT Serialize(CQWArchive&) override { return E_NOTIMPL; }
    } none;
    int destroyed = 0;
    std::map<std::string, LONG> values;
    EXPECT_EQ(RunWith(values, 0, &none, &destroyed), E_NOTIMPL);
}

TEST(ScalarText, SignedDecimalBothWays)
{
    struct Case {
        LONG value;
        const char* text;
    };
    // The bit pattern 0xC0C0C0C0 is 3233857728 unsigned; less 2^32 that is -1061109568, the signed
    // text expected here.
    const Case cases[] = {{1600, "1600"}, {-1, "-1"}, {0x10101010, "269488144"},
                          {static_cast<LONG>(0xC0C0C0C0u), "-1061109568"}, {0, "0"}};
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(ScalarToText(&c.value, 4, kVtI4, &text), S_OK);
        EXPECT_EQ(text, c.text);
        LONG back = 12345;
        ASSERT_EQ(TextToScalar(c.text, &back, 4, kVtI4), S_OK);
        EXPECT_EQ(back, c.value);
    }
    // Empty text, letters, trailing characters, a number beyond 32 bits and an inner blank are all
    // refused, and the output must keep its 77.
    for (const char* bad : {"", "abc", "12a", "99999999999", "1 2"}) {
        LONG v = 77;
        EXPECT_EQ(TextToScalar(bad, &v, 4, kVtI4), E_FAIL) << bad;
        EXPECT_EQ(v, 77) << bad;
    }
    LONG v = 0;
    // Blanks around the number are accepted, unlike the one inside "1 2" above.
    EXPECT_EQ(TextToScalar(" 42 ", &v, 4, kVtI4), S_OK);
    EXPECT_EQ(v, 42);
}
