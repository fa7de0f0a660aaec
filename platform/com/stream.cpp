/*
 * Implements IStream over one global memory block. CreateStreamOnHGlobal wraps a given or new
 * handle in a SharedBlock, and each MemoryStream holds that block by shared_ptr beside its own
 * position, so a clone sees the same bytes and size but seeks on its own. Reads and writes lock
 * the block just for the copy, because growing it may move the bytes. A block marked owned is
 * freed with its last stream, and GetHGlobalFromStream reveals the handle without passing on
 * ownership.
 */
#include "platform/com/stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Asked for only by GetHGlobalFromStream, to find out whether a stream is ours.
constexpr IID IID_MemoryStream{0x021f514a, 0x3db5, 0x4cc4, {0xa5, 0x5d, 0x24, 0xbb, 0xd1, 0x5b, 0x2a, 0x1b}};

constexpr uint64_t kMaxSize = UINT32_MAX;

// The block shared by a stream and its clones.
struct SharedBlock {
    SharedBlock(HGLOBAL h, bool deleteOnRelease) : handle(h), owned(deleteOnRelease) {}
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    // Runs when the last stream on the block lets go of it. A handle that is not owned stays with
    // the caller.
    ~SharedBlock()
    {
        if (owned) GlobalFree(handle);
    }
    // Asked afresh each time, since a clone may have resized the block in between.
    uint64_t Size() const { return GlobalSize(handle); }

    HGLOBAL handle;
    bool owned;
};

// The block's bytes, locked for the lifetime of one operation.
class Locked {
public:
    explicit Locked(HGLOBAL h) : m_h(h), m_p(static_cast<unsigned char*>(GlobalLock(h))) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    ~Locked() { GlobalUnlock(m_h); }
    unsigned char* operator+(uint64_t offset) const { return m_p + offset; }

private:
    HGLOBAL m_h;
    unsigned char* m_p;
};

class MemoryStream final : public CSimpleUnknown<IStream, IID_ISequentialStream, IID_IStream, IID_MemoryStream> {
public:
    MemoryStream(std::shared_ptr<SharedBlock> block, uint64_t position)
        : m_block(std::move(block)), m_pos(position)
    {
    }


    // At or past the end this yields 0 bytes and S_OK. With 10 bytes in the block and the position
    // at 7, a request for 8 copies 3.
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (!pv) return STG_E_INVALIDPOINTER;
        const uint64_t size = m_block->Size();
        const auto n = static_cast<ULONG>(m_pos < size ? std::min<uint64_t>(cb, size - m_pos) : 0);
        if (n) {
            // The temporary Locked lives to the end of the statement, so the lock holds through
            // the copy.
            std::memcpy(pv, Locked(m_block->handle) + m_pos, n);
            m_pos += n;
        }
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (!pv) return STG_E_INVALIDPOINTER;
        if (pcbWritten) *pcbWritten = 0;
        if (cb == 0) return S_OK; // even past the end: writing nothing grows nothing
        // Both terms fit in 32 bits, so the 64-bit sum cannot wrap. At position 4294967290 a write
        // of 10 gives 4294967300, which is over the limit and fails before anything changes.
        const uint64_t end = m_pos + cb;
        if (end > kMaxSize) return STG_E_MEDIUMFULL;
        // The result is only tested for null: the streams on this block go on using the stored
        // handle.
        if (end > m_block->Size() && !GlobalReAlloc(m_block->handle, end, GMEM_MOVEABLE))
            return STG_E_MEDIUMFULL;
        std::memmove(Locked(m_block->handle) + m_pos, pv, cb);
        m_pos = end;
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override
    {
        uint64_t base;
        switch (dwOrigin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = m_pos; break;
        case STREAM_SEEK_END: base = m_block->Size(); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // base is at most kMaxSize, so neither test can overflow.
        const int64_t move = dlibMove.QuadPart;
        // From base 100 a move of -100 lands on 0, while -101 fails and leaves the position alone.
        // Landing past the current end is allowed.
        if (move < 0 ? move < -static_cast<int64_t>(base)
                     : static_cast<uint64_t>(move) > kMaxSize - base)
            return STG_E_INVALIDFUNCTION;
        m_pos = static_cast<uint64_t>(static_cast<int64_t>(base) + move);
        if (plibNewPosition) plibNewPosition->QuadPart = m_pos;
        return S_OK;
    }

    // Positions are not adjusted, here or in clones, so after a shrink they may lie past the end,
    // where Read returns nothing.
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override
    {
        if (libNewSize.QuadPart > kMaxSize) return STG_E_INVALIDFUNCTION;
        if (libNewSize.QuadPart == m_block->Size()) return S_OK;
        return GlobalReAlloc(m_block->handle, libNewSize.QuadPart, GMEM_MOVEABLE)
                   ? S_OK
                   : STG_E_MEDIUMFULL;
    }

    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                   ULARGE_INTEGER* pcbWritten) override
    {
        if (!pstm) return STG_E_INVALIDPOINTER;
        // Through a buffer: writing to a clone may move the shared block.
        unsigned char chunk[16384];
        // With cb 40000 and enough data the chunks are 16384, 16384 and 7232 bytes. A cb beyond
        // the remaining data ends at the first empty read, still with S_OK.
        uint64_t left = cb.QuadPart, read = 0, written = 0;
        HRESULT hr = S_OK;
        while (left > 0) {
            ULONG n = 0;
            hr = Read(chunk, static_cast<ULONG>(std::min<uint64_t>(left, sizeof chunk)), &n);
            if (FAILED(hr) || n == 0) break;
            read += n;
            left -= n;
            ULONG done = 0;
            hr = pstm->Write(chunk, n, &done);
            // Added before hr is checked, so a partly failed write still counts what it reports.
            // The source position has by then passed the whole chunk.
            written += done;
            if (FAILED(hr)) break;
        }
        if (pcbRead) pcbRead->QuadPart = read;
        if (pcbWritten) pcbWritten->QuadPart = written;
        return hr;
    }

    // Writes land in the block at once: nothing to commit or revert.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        if (!pstatstg) return STG_E_INVALIDPOINTER;
        if (grfStatFlag != STATFLAG_DEFAULT && grfStatFlag != STATFLAG_NONAME)
            return STG_E_INVALIDFLAG;
        *pstatstg = STATSTG{}; // a memory stream has no name
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = m_block->Size();
        pstatstg->grfMode = STGM_READWRITE;
        return S_OK;
    }

    // The new stream starts at the current position and shares ownership of the block, so it can
    // outlive this one.
    HRESULT Clone(IStream** ppstm) override
    {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        *ppstm = new (std::nothrow) MemoryStream(m_block, m_pos);
        return *ppstm ? S_OK : E_OUTOFMEMORY;
    }

    HGLOBAL Handle() const { return m_block->handle; }

private:
    std::shared_ptr<SharedBlock> m_block;
    uint64_t m_pos;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm)
{
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    const bool fresh = !hGlobal;
    if (fresh && !(hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0))) return E_OUTOFMEMORY;
    std::shared_ptr<SharedBlock> block;
    try {
        // Created as not owned, so dropping it on the failure path below does not free the handle.
        // A handle allocated here is freed there explicitly.
        block = std::make_shared<SharedBlock>(hGlobal, false);
    } catch (const std::bad_alloc&) {
        if (fresh) GlobalFree(hGlobal);
        return E_OUTOFMEMORY;
    }
    auto* stream = new (std::nothrow) MemoryStream(block, 0);
    if (!stream) {
        if (fresh) GlobalFree(hGlobal);
        return E_OUTOFMEMORY;
    }
    // Only now may the block go with the stream: a failed call leaves it to the caller.
    block->owned = fDeleteOnRelease != FALSE;
    *ppstm = stream;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal)
{
    if (!pstm || !phglobal) return E_INVALIDARG;
    void* p = nullptr;
    // The cast below relies on this query: a stream that does not answer to the private identifier
    // is refused here.
    if (FAILED(pstm->QueryInterface(IID_MemoryStream, &p))) return E_INVALIDARG;
    auto* ours = static_cast<MemoryStream*>(static_cast<IStream*>(p));
    *phglobal = ours->Handle();
    // Gives back the reference that QueryInterface took; the caller's own reference keeps the
    // stream alive.
    ours->Release();
    return S_OK;
}
