/*
 * Runs the memory-backed IStream and the global memory calls under it through reads, writes,
 * seeks, resizes, clones and copies. The fixture gives each of its tests a fresh, empty stream,
 * and its helpers all act on that one stream, so they share its seek position and the order of
 * calls decides what the next read or write touches. Tests that build up a second stream move it
 * into the fixture's pointer at the end so that the same helpers can read it back. The last two
 * tests use no fixture, because they need to hold the memory handle themselves.
 */
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/com/comptr.h"

namespace {

// Seek takes its offset as a union, so the value has to be stored through QuadPart. It is signed:
// a negative move goes back.
LARGE_INTEGER Move(int64_t v)
{
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}
ULARGE_INTEGER Size(uint64_t v)
{
    ULARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

class MemoryStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null handle makes the stream allocate its own block, and TRUE ties that block to the
        // last reference, so the tests free nothing.
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    }
    void Put(const std::string& bytes)
    {
        ULONG n = 0;
        ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n), S_OK);
        // A failed ASSERT returns only from this helper; the calling test carries on.
        ASSERT_EQ(n, bytes.size());
    }
    uint64_t Position()
    {
        ULARGE_INTEGER pos;
        // A move of zero from the current position reports the position without changing it.
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(stream->Seek(Move(0), STREAM_SEEK_CUR, &pos), S_OK);
        return pos.QuadPart;
    }
    void SeekTo(uint64_t pos)
    {
        ASSERT_EQ(stream->Seek(Move(static_cast<int64_t>(pos)), STREAM_SEEK_SET, nullptr), S_OK);
    }
    uint64_t StatSize()
    {
        STATSTG st;
        // STATFLAG_NONAME asks for no name, so there is no string to free afterwards.
        EXPECT_EQ(stream->Stat(&st, STATFLAG_NONAME), S_OK);
        return st.cbSize.QuadPart;
    }
    // Everything in the stream, read from the start; the position is kept.
    std::string Content()
    {
        const uint64_t pos = Position();
        SeekTo(0);
        // The filler is '?' so that a byte the read fails to deliver cannot pass for one of the
        // zeros that several tests expect.
        std::string out(static_cast<size_t>(StatSize()), '?');
        ULONG n = 0;
        EXPECT_EQ(stream->Read(out.data(), static_cast<ULONG>(out.size()), &n), S_OK);
        EXPECT_EQ(n, out.size());
        SeekTo(pos);
        return out;
    }

    ComPtr<IStream> stream;
};

TEST_F(MemoryStreamTest, WritesGrowAndReadsStopAtTheEnd)
{
    Put("abcdef");
    STATSTG st;
    ASSERT_EQ(stream->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.type, STGTY_STREAM);
    EXPECT_EQ(st.cbSize.QuadPart, 6u);
    EXPECT_EQ(st.pwcsName, nullptr);

    SeekTo(2);
    char buf[10] = {};
    // Starts at a wrong value, so the test passes only if Read stores the count itself.
    ULONG n = 99;
    ASSERT_EQ(stream->Read(buf, sizeof buf, &n), S_OK);
    // Six bytes less position 2 leaves 4, although 10 were asked for. A short read is still S_OK.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, n), "cdef");
    // At the end a read gives S_OK with a count of 0, so callers must look at the count to notice
    // the end.
    ASSERT_EQ(stream->Read(buf, sizeof buf, &n), S_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(stream->Read(buf, sizeof buf, nullptr), S_OK);
}

TEST_F(MemoryStreamTest, SeekTable)
{
    Put("0123456789");
    struct Case {
        int64_t move;
        DWORD origin;
        HRESULT hr;
        uint64_t pos; // afterwards; 4 when the seek fails
    };
    // Each row starts at position 4 in a stream of 10 bytes. The result must lie in 0 to
    // 0xFFFFFFFF: -11 from the end gives -1 and is refused, and so is 1 << 32. INT64_MAX from
    // position 4 would not even fit in 64 bits, so the range check must not rely on a plain sum.
    const Case cases[] = {
        {3, STREAM_SEEK_SET, S_OK, 3},
        {-2, STREAM_SEEK_CUR, S_OK, 2},
        {-1, STREAM_SEEK_END, S_OK, 9},
        {5, STREAM_SEEK_END, S_OK, 15}, // past the end is a valid position
        {0xFFFFFFFF, STREAM_SEEK_SET, S_OK, 0xFFFFFFFF},
        {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
        {-5, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
        {int64_t{1} << 32, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
        {INT64_MAX, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {INT64_MIN, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {0, 3, STG_E_INVALIDFUNCTION, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.move << " from " << c.origin);
        SeekTo(4);
        ULARGE_INTEGER reached = Size(777);
        EXPECT_EQ(stream->Seek(Move(c.move), c.origin, &reached), c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(reached.QuadPart, c.pos);
        }
        // Asks the stream again instead of trusting the returned value, which also proves that a
        // refused seek left the position at 4.
        EXPECT_EQ(Position(), c.pos);
    }
}

TEST_F(MemoryStreamTest, WritingPastTheEndFillsTheGapWithZeros)
{
    Put("ab");
    // The position is now 3 bytes past the end. The gap at offsets 2 to 4 appears only once a byte
    // is really written, and 'x' at offset 5 makes the size 6.
    SeekTo(5);
    ULONG n = 9;
    EXPECT_EQ(stream->Write("x", 0, &n), S_OK); // nothing written, nothing grown
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(StatSize(), 2u);
    Put("x");
    // The length is given because the text contains zero bytes, which would otherwise end it after
    // "ab".
    EXPECT_EQ(Content(), std::string("ab\0\0\0x", 6));
}

TEST_F(MemoryStreamTest, SetSizeGrowsAndShrinks)
{
    Put("abc");
    ASSERT_EQ(stream->SetSize(Size(6)), S_OK);
    EXPECT_EQ(Content(), std::string("abc\0\0\0", 6));
    EXPECT_EQ(Position(), 3u); // the position is not moved

    SeekTo(5);
    // Shrinking below the position leaves it at 5, beyond the 2 bytes that remain, so the next
    // read gets nothing.
    ASSERT_EQ(stream->SetSize(Size(2)), S_OK);
    EXPECT_EQ(StatSize(), 2u);
    EXPECT_EQ(Position(), 5u);
    char c;
    ULONG n = 9;
    EXPECT_EQ(stream->Read(&c, 1, &n), S_OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(stream->SetSize(Size(4)), S_OK); // grown again: zeros, not the old bytes
    EXPECT_EQ(Content(), std::string("ab\0\0", 4));

    // One more than the largest 32-bit size. The refusal must leave the 4 bytes as they are.
    EXPECT_EQ(stream->SetSize(Size(uint64_t{1} << 32)), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(StatSize(), 4u);
}

TEST_F(MemoryStreamTest, RefusesNullPointersAndBadFlags)
{
    ULONG n = 0;
    EXPECT_EQ(stream->Read(nullptr, 4, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Write(nullptr, 4, &n), STG_E_INVALIDPOINTER);
    // A null buffer is refused even when there is nothing to write.
    EXPECT_EQ(stream->Write(nullptr, 0, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(StatSize(), 0u);
    EXPECT_EQ(stream->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
    STATSTG st;
    EXPECT_EQ(stream->Stat(&st, 7), STG_E_INVALIDFLAG);
    EXPECT_EQ(stream->CopyTo(nullptr, Size(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->Clone(nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(stream->LockRegion(Size(0), Size(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);

    // The free functions answer E_INVALIDARG for a null argument, where the stream's methods
    // answer STG_E_INVALIDPOINTER.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
    HGLOBAL h;
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &h), E_INVALIDARG);
    EXPECT_EQ(GetHGlobalFromStream(stream.Get(), nullptr), E_INVALIDARG);
}

TEST_F(MemoryStreamTest, AnswersItsInterfacesAndCountsReferences)
{
    void* p = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, &p), S_OK);
    EXPECT_EQ(static_cast<ISequentialStream*>(p), static_cast<ISequentialStream*>(stream.Get()));
    // Gives back the reference that the query added, leaving the fixture's own.
    EXPECT_EQ(stream->Release(), 1u);
    // Any non-null value will do: a failed query has to overwrite it with null.
    p = &p;
    EXPECT_EQ(stream->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(stream->AddRef(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
}

TEST_F(MemoryStreamTest, ClonesShareBytesNotPositions)
{
    Put("hello");
    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
    stream.Reset(); // the block lives on with the clone
    ULARGE_INTEGER pos;
    // The clone starts where the original stood, at 5, so the write below appends. From then on
    // each has its own position.
    ASSERT_EQ(clone->Seek(Move(0), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 5u);
    ASSERT_EQ(clone->Write(" world", 6, nullptr), S_OK);
    stream = clone;
    EXPECT_EQ(Content(), "hello world");
}

TEST_F(MemoryStreamTest, CopyToReadsFromThePositionToTheEnd)
{
    Put("hello world");
    SeekTo(6);
    ComPtr<IStream> target;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, target.ReleaseAndGetAddressOf()), S_OK);
    ULARGE_INTEGER read, written;
    ASSERT_EQ(stream->CopyTo(target.Get(), Size(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(written.QuadPart, 5u);
    EXPECT_EQ(Position(), 11u);
    SeekTo(0);
    // The target's position stayed at 5 after the first copy, so these 3 bytes land behind
    // "world".
    ASSERT_EQ(stream->CopyTo(target.Get(), Size(3), &read, nullptr), S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    std::swap(stream, target);
    EXPECT_EQ(Content(), "worldhel");
}

TEST(MemoryStreamOnBlock, UsesTheCallersBlock)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(h, nullptr);
    std::memcpy(GlobalLock(h), "wxyz", 4);
    GlobalUnlock(h);

    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
    char buf[4];
    ULONG n = 0;
    ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "wxyz");
    // The read left the position at 4, so this appends and grows the caller's block from 4 to 6
    // bytes while the handle stays the same.
    ASSERT_EQ(s->Write("12", 2, nullptr), S_OK);
    HGLOBAL got = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &got), S_OK);
    EXPECT_EQ(got, h);
    EXPECT_EQ(s->Release(), 0u);

    // Not deleted on release: the block still holds what the stream wrote.
    ASSERT_EQ(GlobalSize(h), 6u);
    EXPECT_EQ(std::memcmp(GlobalLock(h), "wxyz12", 6), 0);
    GlobalUnlock(h);

    // Deleted on release: the stream frees it (the leak checker would see otherwise).
    ASSERT_EQ(CreateStreamOnHGlobal(h, TRUE, &s), S_OK);
    EXPECT_EQ(s->Release(), 0u);
}

TEST(GlobalMemory, AllocLockResizeFree)
{
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "\0\0\0\0\0\0\0\0", 8), 0);
    std::memcpy(p, "abcdefgh", 8);
    EXPECT_NE(GlobalLock(h), nullptr);
    // Locks are counted: two were taken, so the first unlock reports TRUE and the second, which
    // drops the last, FALSE.
    EXPECT_EQ(GlobalUnlock(h), TRUE); // one lock left
    EXPECT_EQ(GlobalUnlock(h), FALSE);

    // Shrinking to 2 and growing to 100 must not bring back "cdefgh": bytes 2 to 99 are expected
    // to be zero.
    ASSERT_EQ(GlobalReAlloc(h, 2, GMEM_MOVEABLE), h);
    ASSERT_EQ(GlobalReAlloc(h, 100, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "ab", 2), 0);
    for (int i = 2; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);

    // A block of no bytes is still a real block, with a handle that can be locked and must be
    // freed.
    HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    GlobalFree(empty);

    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

} // namespace
