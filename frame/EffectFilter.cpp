/*
 * Negotiates media types for a video effect, keeps the rectangle it works on and drives it frame
 * by frame. Connecting the input stores the frame size, which then feeds the buffer size, the
 * clamping of the rectangle and the layout of each frame; breaking the input sets it back to 0 and
 * drops the output. Transform copies 8-bit frames and passes 24-bit ones to ProcessFrame or
 * ProcessArea, depending on the flags. Parameters and frame size are relaxed atomics, each read on
 * its own, so a frame clamps the rectangle again before using it.
 */
#include "frame/EffectFilter.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "frame/Pins.h"
#include "persist/PersistenceImpl.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

namespace {
// The height is negative for top-down frames: -480 gives 480. INT32_MIN has no positive
// counterpart, so negating it would overflow; it gives INT32_MAX.
LONG AbsHeight(LONG h) { return h == INT32_MIN ? INT32_MAX : (h < 0 ? -h : h); }

const BITMAPINFOHEADER* VideoInfoHeader(const AM_MEDIA_TYPE* mt)
{
    // The length test lets callers read the whole bitmap header. The format type is not looked at
    // here, so callers rely on FORMAT_VideoInfo having been checked during negotiation.
    if (!mt || !mt->pbFormat || mt->cbFormat < kVideoInfoSize) return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(mt->pbFormat + kVideoInfoHeaderOffset);
}
}  // namespace

CQEFXCommon::CQEFXCommon(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr)
    : CQUILTransformFilter(name, outer, clsid, phr)
{
}

CQEFXCommon::~CQEFXCommon() = default;

// QueryEffectFilterInterface comes here after the effect's own and the common interfaces; what is
// not matched here goes on to the base class.
HRESULT CQEFXCommon::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IQMAVBase) return GetInterface(static_cast<IQMAVBase*>(this), ppv);
    if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
    return CQUILTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CQEFXCommon::WriteToStream(IStream* stream)
{
    // CQDAVCmnImp's constructor attaches the settings. Without them both stream calls answer
    // E_NOTIMPL and SizeMax answers 0.
    return m_settings ? m_settingsFront->SaveToStream(stream, m_settings) : E_NOTIMPL;
}

HRESULT CQEFXCommon::ReadFromStream(IStream* stream)
{
    return m_settings ? m_settingsFront->LoadFromStream(stream, m_settings) : E_NOTIMPL;
}

uint64_t CQEFXCommon::SizeMax() { return m_settings ? m_settingsFront->GetSerializedSize(m_settings) : 0; }

// ---- Negotiation ----------------------------------------------------------

HRESULT CQEFXCommon::CheckInputType(const CMediaType* in)
{
    if (!in) return E_POINTER;
    if (!(in->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
    return CheckVideoMediaType(in, VCHK_RGB8_GRAY | VCHK_RGB24, VCHK_FORMAT_VIH);
}

HRESULT CQEFXCommon::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    if (!in || !out) return E_POINTER;
    HRESULT hr = CheckInputType(in);
    if (FAILED(hr)) return hr;
    if (!(out->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
    if (!(out->subtype == MEDIASUBTYPE_RGB24) && !(out->subtype == MEDIASUBTYPE_RGB8)) return E_FAIL;
    const BITMAPINFOHEADER* inHeader = VideoInfoHeader(in);
    const BITMAPINFOHEADER* outHeader = VideoInfoHeader(out);
    if (!inHeader || !outHeader) return E_INVALIDARG;
    // The comparison covers every header field, so a height of opposite sign or another
    // biSizeImage already counts as a change.
    if (std::memcmp(inHeader, outHeader, sizeof(BITMAPINFOHEADER)) == 0) return S_OK;
    // A changed header is only admitted for a new input frame size.
    if (inHeader->biWidth == FrameWidth() && inHeader->biHeight == FrameHeight()) return E_INVALIDARG;
    // With no output connection there is no peer to ask, and the new size is admitted.
    if (!OutputConnected()) return S_OK;
    IPin* downstream = static_cast<CBasePin*>(m_pOutput)->GetConnected();
    if (!downstream) return S_OK;
    // The peer is asked about the input type, not about `out`.
    CMediaType copy(*in);
    // QueryAccept answers S_FALSE for a type it would refuse.
    return downstream->QueryAccept(&copy) == S_OK ? S_OK : E_INVALIDARG;
}

HRESULT CQEFXCommon::GetMediaType(int position, CMediaType* mt)
{
    if (!mt) return E_POINTER;
    CAutoLock lock(FilterLock());
    if (position < 0) return E_INVALIDARG;
    // The output offers a single type, the one the input is connected with. Later positions end
    // the enumeration even while the input is unconnected.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (!InputConnected()) return E_UNEXPECTED;
    HRESULT hr = mt->Set(static_cast<CBasePin*>(m_pInput)->CurrentMediaType());
    if (FAILED(hr)) return hr;
    // A VIDEOINFOHEADER starts with its source and target rectangles. Clearing these 32 bytes
    // leaves them empty, which stands for the whole frame.
    if (mt->pbFormat && mt->cbFormat >= 2 * sizeof(RECT)) std::memset(mt->pbFormat, 0, 2 * sizeof(RECT));
    if (const BITMAPINFOHEADER* bih = VideoInfoHeader(mt)) mt->SetSampleSize(bih->biSizeImage);
    return S_OK;
}

HRESULT CQEFXCommon::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request) return E_POINTER;
    if (!InputConnected()) return E_UNEXPECTED;
    const BITMAPINFOHEADER* bih = VideoInfoHeader(&static_cast<CBasePin*>(m_pInput)->CurrentMediaType());
    LONG bytes = 0;
    // The size comes from the stored frame dimensions, so the input's CompleteConnect must have
    // run. A 640x480 input at 24 bits needs 1920 * 480 = 921600 bytes.
    if (!bih || !FrameLayout(FrameWidth(), FrameHeight(), bih->biBitCount, nullptr, &bytes)) return E_FAIL;
    request->cBuffers = 1;
    request->cbBuffer = bytes;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and still grant less than was asked; a smaller buffer could not
    // hold a frame, so it is refused here.
    if (request->cBuffers > actual.cBuffers || request->cbBuffer > actual.cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT CQEFXCommon::SetMediaType(PIN_DIRECTION dir, const CMediaType* mt)
{
    if (dir == PINDIR_INPUT && mt) {
        // This depth selects the branch in Transform. The frame size is not taken here but in
        // CompleteConnect.
        if (const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(mt)) m_nInputBitCount = bih->biBitCount;
    }
    return S_OK;
}

HRESULT CQEFXCommon::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CQEFXCommon::CompleteConnect(PIN_DIRECTION dir, IPin*)
{
    if (dir == PINDIR_INPUT) {
        CBasePin* input = m_pInput;
        CBasePin* output = m_pOutput;
        if (output && output->IsConnected()) {
            const CMediaType& inType = input->CurrentMediaType();
            const CMediaType& outType = output->CurrentMediaType();
            // A missing or short format block counts as different, so the output is kept only when
            // both headers are known to match.
            const bool same = inType.pbFormat && outType.pbFormat && inType.cbFormat >= kVideoInfoSize &&
                              outType.cbFormat >= kVideoInfoSize &&
                              std::memcmp(inType.pbFormat, outType.pbFormat, kVideoInfoSize) == 0;
            // The downstream peer agreed to the old format, so the output has to be negotiated
            // again.
            if (!same) DisconnectOutput();
        }
        if (const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&input->CurrentMediaType())) {
            m_lFrameWidth.store(bih->biWidth, std::memory_order_relaxed);
            m_lFrameHeight.store(bih->biHeight, std::memory_order_relaxed);
        }
    }
    // Runs for either pin. ClampToFrame receives the height with its sign, so an override must
    // allow for negative values.
    ClampEffectAreaToFrame();
    ClampToFrame(FrameWidth(), FrameHeight());
    return S_OK;
}

HRESULT CQEFXCommon::BreakConnect(PIN_DIRECTION dir)
{
    if (dir == PINDIR_INPUT) {
        m_lFrameWidth.store(0, std::memory_order_relaxed);
        m_lFrameHeight.store(0, std::memory_order_relaxed);
        // The output's type is derived from the input's, so it cannot outlive the input
        // connection.
        if (OutputConnected()) DisconnectOutput();
    }
    return S_OK;
}

void CQEFXCommon::DisconnectOutput()
{
    // Our side first, then the peer, as the graph would.
    CBasePin* output = m_pOutput;
    // Fetched before DisconnectInternal, after which the pin no longer knows its peer.
    ComPtr<IPin> peer(output->GetConnected());
    output->DisconnectInternal();
    if (peer) peer->Disconnect();
}

// ---- Effect area ------------------------------------------------------------

void CQEFXCommon::ClampPair(LONG& low, LONG& high, LONG limit)
{
    // The steps of one wrap around at the ends of the range, as 32-bit arithmetic does.
    const auto before = [](LONG v) { return static_cast<LONG>(static_cast<uint32_t>(v) - 1u); };
    const auto after = [](LONG v) { return static_cast<LONG>(static_cast<uint32_t>(v) + 1u); };
    // When the edges cross, high wins: 700 and 600 become 599 and 600.
    if (low < 0)
        low = 0;
    else if (high <= low)
        low = before(high);
    // A high still not above low, as with -5 and -10 once low is 0, is rebuilt as low + 1, giving
    // 0 and 1.
    if (high > low)
        high = std::min(high, limit);
    else
        high = after(low);
    // Low is checked again because the steps above can leave it at -1 or bring high below it. With
    // a limit of 640, 700 and 800 first become 700 and 640, then 639 and 640.
    if (low < 0)
        low = 0;
    else if (low >= high)
        low = before(high);
}

void CQEFXCommon::SetEffectArea(LONG left, LONG right, LONG top, LONG bottom)
{
    // Works on the by-value arguments, so only finished edges are stored. The four stores are
    // still separate, and a frame running meanwhile may read a mix of old and new edges.
    ClampPair(left, right, FrameWidth());
    m_common.right.store(right, std::memory_order_relaxed);
    m_common.left.store(left, std::memory_order_relaxed);
    ClampPair(top, bottom, AbsHeight(FrameHeight()));
    m_common.bottom.store(bottom, std::memory_order_relaxed);
    m_common.top.store(top, std::memory_order_relaxed);
}

// Works on the stored edges after a connection. On a 640-wide frame, 700 and 1920 become 639 and
// 640. The old values are lost: a later, larger frame does not bring them back.
void CQEFXCommon::ClampEffectAreaToFrame()
{
    const LONG w = FrameWidth();
    const LONG h = AbsHeight(FrameHeight());
    if (m_common.left.load(std::memory_order_relaxed) > w) m_common.left.store(w - 1, std::memory_order_relaxed);
    if (m_common.right.load(std::memory_order_relaxed) > w) m_common.right.store(w, std::memory_order_relaxed);
    if (m_common.top.load(std::memory_order_relaxed) > h) m_common.top.store(h - 1, std::memory_order_relaxed);
    if (m_common.bottom.load(std::memory_order_relaxed) > h) m_common.bottom.store(h, std::memory_order_relaxed);
}

HRESULT CQEFXCommon::PutLeft(LONG value)
{
    // The new edge passes through ClampPair with the other three, so a left of 700 against a right
    // of 600 is stored as 599.
    SetEffectArea(value, m_common.right.load(std::memory_order_relaxed), m_common.top.load(std::memory_order_relaxed),
                  m_common.bottom.load(std::memory_order_relaxed));
    return S_OK;
}

HRESULT CQEFXCommon::PutTop(LONG value)
{
    SetEffectArea(m_common.left.load(std::memory_order_relaxed), m_common.right.load(std::memory_order_relaxed), value,
                  m_common.bottom.load(std::memory_order_relaxed));
    return S_OK;
}

HRESULT CQEFXCommon::PutRight(LONG value)
{
    // Here the opposite edge gives way: a right of 50 against a left of 100 stores 50 and moves
    // left to 49.
    SetEffectArea(m_common.left.load(std::memory_order_relaxed), value, m_common.top.load(std::memory_order_relaxed),
                  m_common.bottom.load(std::memory_order_relaxed));
    return S_OK;
}

HRESULT CQEFXCommon::PutBottom(LONG value)
{
    SetEffectArea(m_common.left.load(std::memory_order_relaxed), m_common.right.load(std::memory_order_relaxed),
                  m_common.top.load(std::memory_order_relaxed), value);
    return S_OK;
}

HRESULT CQEFXCommon::GetFlag(const std::atomic<LONG>& field, VARIANT_BOOL* value)
{
    if (!value) return E_POINTER;
    *value = field.load(std::memory_order_relaxed) > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CQEFXCommon::PutFlag(std::atomic<LONG>& field, VARIANT_BOOL value)
{
    // VARIANT_TRUE is -1, which GetFlag's test for values above 0 would read back as false, so
    // every non-zero value is stored as 1.
    field.store(value != 0 ? 1 : 0, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CQEFXCommon::GetLong(const std::atomic<LONG>& field, LONG* value)
{
    if (!value) return E_POINTER;
    *value = field.load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT CQEFXCommon::PutClamped(std::atomic<LONG>& field, LONG value, LONG low, LONG high)
{
    // Out-of-range values are not refused: with limits 1 and 10, 15 is stored as 10 and the call
    // succeeds. Low must not exceed high, as std::clamp requires.
    field.store(std::clamp(value, low, high), std::memory_order_relaxed);
    return S_OK;
}

// ---- Per frame ------------------------------------------------------------

HRESULT CQEFXCommon::Transform(IMediaSample* in, IMediaSample* out)
{
    // Every depth other than 8 takes the 24-bit path, which relies on CheckInputType having
    // limited the formats.
    return m_nInputBitCount == 8 ? Transform8(in, out) : Transform24(in, out);
}

namespace {
// Both buffers, when each holds at least `bytes`.
bool FrameBuffersOf(IMediaSample* in, IMediaSample* out, LONG bytes, BYTE** src, BYTE** dst)
{
    if (!in || !out) return false;
    if (FAILED(in->GetPointer(src)) || FAILED(out->GetPointer(dst)) || !*src || !*dst) return false;
    // GetSize is the capacity of the buffer, not the length of its valid data; it is what bounds
    // the copying and processing that follow.
    return in->GetSize() >= bytes && out->GetSize() >= bytes;
}
}  // namespace

HRESULT CQEFXCommon::Transform8(IMediaSample* in, IMediaSample* out)
{
    LONG bytes = 0;
    if (!FrameLayout(FrameWidth(), FrameHeight(), 8, nullptr, &bytes)) return E_FAIL;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    if (!FrameBuffersOf(in, out, bytes, &src, &dst)) return E_FAIL;
    // No parameter is read on this path: 8-bit frames pass unchanged even with the effect enabled.
    std::memcpy(dst, src, static_cast<size_t>(bytes));
    return S_OK;
}

HRESULT CQEFXCommon::Transform24(IMediaSample* in, IMediaSample* out)
{
    // One snapshot of the parameters per frame.
    const LONG enabled = m_common.enabled.load(std::memory_order_relaxed);
    const LONG areaEnabled = m_common.effectAreaEnabled.load(std::memory_order_relaxed);
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    LONG stride = 0;
    LONG bytes = 0;
    if (!FrameLayout(width, height, 24, &stride, &bytes)) return E_FAIL;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    if (!FrameBuffersOf(in, out, bytes, &src, &dst)) return E_FAIL;

    const LONG rows = AbsHeight(height);
    // The buffers are given twice: the first pair may be moved to another starting row below,
    // while the base pair stays at the start of the memory for CopyFrame.
    FrameBuffers frame{src, dst, src, dst, width, rows, stride, bytes};
    if (!enabled) {
        std::memcpy(dst, src, static_cast<size_t>(bytes));
    } else if (areaEnabled) {
        // A stored rectangle that reaches outside the frame works as its
        // intersection with the frame; the rest of the frame is copied.
        EffectArea area{};
        // Each lower edge is clamped first and then bounds its partner, which keeps std::clamp's
        // limits in order even for a half-updated rectangle. At width 640, 600 to 900 becomes 600
        // to 640, and 700 to 800 becomes the empty 640 to 640, which ProcessArea has to accept.
        area.left = std::clamp(m_common.left.load(std::memory_order_relaxed), 0, width);
        area.right = std::clamp(m_common.right.load(std::memory_order_relaxed), area.left, width);
        area.top = std::clamp(m_common.top.load(std::memory_order_relaxed), 0, rows);
        area.bottom = std::clamp(m_common.bottom.load(std::memory_order_relaxed), area.top, rows);
        // The first row of the area in memory order. Bottom-up frames store the lowest line first:
        // with 480 rows, top 100 and bottom 200, that is row 280, against row 100 in a top-down
        // frame.
        area.originRow = height < 0 ? area.top : rows - area.bottom;
        ProcessArea(frame, area);
    } else {
        // Top-down frames are walked bottom row first, so they give the same
        // picture as the equivalent bottom-up frame.
        if (height < 0 && rows > 0) {
            // Starts at the last row in memory, and the negative stride then steps back towards
            // the base. With 480 rows of 1920 bytes the offset is 479 * 1920 = 919680. The cast
            // keeps the product from overflowing 32 bits.
            frame.src = src + static_cast<ptrdiff_t>(rows - 1) * stride;
            frame.dst = dst + static_cast<ptrdiff_t>(rows - 1) * stride;
            frame.stride = -static_cast<ptrdiff_t>(stride);
        }
        ProcessFrame(frame);
    }
    return SetOutputSampleLength(in, out);
}

HRESULT CQEFXCommon::SetOutputSampleLength(IMediaSample*, IMediaSample* out)
{
    LONG bytes = 0;
    // Counts 24 bits per pixel, so it fits only the 24-bit path.
    if (!out || !FrameLayout(FrameWidth(), FrameHeight(), 24, nullptr, &bytes)) return E_FAIL;
    HRESULT hr = out->SetActualDataLength(bytes);
    // Other success codes become S_OK, since this result is also Transform24's and DirectShow
    // transforms use S_FALSE there to drop a frame.
    return FAILED(hr) ? hr : S_OK;
}

void CQEFXCommon::CopyFrame(const FrameBuffers& frame)
{
    // Copies from the base pointers, because src and dst may point at the last row, from where
    // frameBytes would run past the buffer.
    std::memcpy(frame.dstBase, frame.srcBase, static_cast<size_t>(frame.frameBytes));
}

BOOL CQEFXCommon::IsGrayPalette(const AM_MEDIA_TYPE* mt)
{
    constexpr ULONG kEntries = 256;
    // The palette follows the video header and must have all 256 entries, 1024 bytes; a shorter
    // one answers FALSE.
    if (!mt || !mt->pbFormat || mt->cbFormat < kVideoInfoSize + kEntries * sizeof(RGBQUAD)) return FALSE;
    const BYTE* entry = mt->pbFormat + kVideoInfoSize;
    for (ULONG i = 0; i < kEntries; ++i, entry += sizeof(RGBQUAD)) {
        // Only equal blue, green and red are asked for. The fourth byte is ignored, and the
        // entries need not form a ramp.
        if (entry[0] != entry[1] || entry[1] != entry[2]) return FALSE;
    }
    return TRUE;
}

// ---- Identity -------------------------------------------------------------

HRESULT CQEFXCommon::GetPages(CAUUID* pages)
{
    if (!pages) return E_POINTER;
    ULONG count = 0;
    const CLSID* ids = PropertyPages(&count);
    // Emptied before the allocation, so a failure leaves the caller a valid empty list; the count
    // is set only once the ids are copied.
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (count == 0) return S_OK;
    // The caller owns this array and releases it with CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    std::copy(ids, ids + count, pages->pElems);
    pages->cElems = count;
    return S_OK;
}

HRESULT CQEFXCommon::GetDisplayName(BSTR* name)
{
    if (!name) return E_POINTER;
    *name = BstrFromUtf8(DisplayName());
    // S_OK comes back even when the string could not be allocated, so callers have to test for
    // null as FilterName8 does.
    return S_OK;
}
