/*
 * Pushes single frames through a DirectShow-style effect filter without a filter graph: a private
 * filter with one source pin and one sink pin is wired around the effect. Connect fixes one
 * uncompressed format for both sides and starts streaming, and Run then sends one frame per call.
 * Both allocators hand out a sample laid over memory named just before the frame, so the effect
 * reads and writes the buffers passed to Run directly. Run needs a successful Connect first, and a
 * failed connection or start is torn down again before the error is thrown.
 */
#include "sdk/src/framelink.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "kaleidos/host.h"
#include "platform/media/basepins.h"
#include "platform/media/filter.h"
#include "platform/media/mediatype.h"
#include "platform/media/sample.h"
#include "sdk/src/module.h"

namespace kaleidos_sdk {
using namespace kaleidos;

// Bytes per row, rounded up to a multiple of four as DIB rows require. A 24-bit row of width 5 has
// 120 bits: (120 + 31) >> 3 is 18, and clearing the low two bits gives 16 for 15 bytes of pixels.
// The 64-bit product keeps large widths from overflowing.
ptrdiff_t LinkStride(int32_t width, bool gray)
{
    const int64_t bits = int64_t{width} * (gray ? 8 : 24);
    return static_cast<ptrdiff_t>(((bits + 31) >> 3) & ~int64_t{3});
}

size_t LinkFrameBytes(const LinkFormat& f) { return static_cast<size_t>(LinkStride(f.width, f.gray)) * static_cast<size_t>(f.height); }

namespace {

// One sample over memory the caller names before each frame: no copy, and
// nothing allocated per frame. One frame is in flight at a time.
class TargetAllocator final : public CSimpleUnknown<IMemAllocator, IID_IMemAllocator> {
public:
    TargetAllocator() : m_sample("Host library sample", this, nullptr, 0) {}
    ~TargetAllocator() override = default;

    // The memory stays the caller's. It must remain valid until the frame is done, and Run sets
    // the target back to null afterwards.
    void SetTarget(BYTE* buffer, LONG length) { m_sample.SetBuffer(buffer, length); }

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        if (!request || !actual) return E_POINTER;
        // The buffer size may not change while samples can be handed out.
        if (m_committed) return VFW_E_ALREADY_COMMITTED;
        if (request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
        // Whatever count, alignment or prefix was requested, the answer is one buffer, alignment 1
        // and no prefix; only the size is taken over.
        m_props = ALLOCATOR_PROPERTIES{1, request->cbBuffer, 1, 0};
        *actual = m_props;
        return S_OK;
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override
    {
        if (!props) return E_POINTER;
        *props = m_props;
        return S_OK;
    }
    HRESULT Commit() override
    {
        m_committed = true;
        return S_OK;
    }
    HRESULT Decommit() override
    {
        m_committed = false;
        return S_OK;
    }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD) override
    {
        if (!sample) return E_POINTER;
        *sample = nullptr;
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        // The exchange tests and claims the single sample in one step. A second request gets
        // VFW_E_TIMEOUT at once instead of waiting, since a wait on the thread that holds the
        // sample would never end.
        if (m_outstanding.exchange(true)) return VFW_E_TIMEOUT;
        BYTE* buffer = nullptr;
        m_sample.GetPointer(&buffer);
        // No target is set between frames, and a target smaller than the agreed size could be
        // overrun. The claim is given back here, or each later call would time out.
        if (!buffer || m_sample.GetSize() < m_props.cbBuffer) {
            m_outstanding = false;
            return E_UNEXPECTED;
        }
        // This reference belongs to the caller, who must release it.
        m_sample.AddRef();
        m_sample.SetTime(start, end);
        *sample = &m_sample;
        return S_OK;
    }
    HRESULT ReleaseBuffer(IMediaSample*) override
    {
        // Makes the sample available again for the next GetBuffer.
        m_outstanding = false;
        return S_OK;
    }

private:
    CMediaSample m_sample;
    ALLOCATOR_PROPERTIES m_props{1, 0, 1, 0};
    bool m_committed = false;
    std::atomic<bool> m_outstanding{false};
};

// Compares major type, subtype and the whole BITMAPINFOHEADER. Source and target rectangles, frame
// rate and palette may differ, so an effect can restate those and still connect. A type that is
// not FORMAT_VideoInfo, or whose format block is too short, never matches, not even itself.
bool SameHeader(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    const BITMAPINFOHEADER* x = a.formattype == FORMAT_VideoInfo && a.cbFormat >= sizeof(VIDEOINFOHEADER)
                                    ? &reinterpret_cast<const VIDEOINFOHEADER*>(a.pbFormat)->bmiHeader
                                    : nullptr;
    const BITMAPINFOHEADER* y = b.formattype == FORMAT_VideoInfo && b.cbFormat >= sizeof(VIDEOINFOHEADER)
                                    ? &reinterpret_cast<const VIDEOINFOHEADER*>(b.pbFormat)->bmiHeader
                                    : nullptr;
    return x && y && a.majortype == b.majortype && a.subtype == b.subtype &&
           std::memcmp(x, y, sizeof(BITMAPINFOHEADER)) == 0;
}

}  // namespace

// ---- The private pin pair ---------------------------------------------------------

class LinkSourcePin final : public CBaseOutputPin {
public:
    LinkSourcePin(CBaseFilter* filter, CCritSec* lock, TargetAllocator* allocator)
        : CBaseOutputPin("Host library source pin", filter, lock, nullptr, u"Out"), m_frames(allocator)
    {
    }

    void SetType(const CMediaType& mt) { m_type = mt; }

    // S_FALSE passes a FAILED test, but to the pin it means the type is not accepted; only S_OK
    // accepts.
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt && SameHeader(*mt, m_type) ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int position, CMediaType* mt) override
    {
        if (!mt) return E_POINTER;
        // Exactly one type is on offer, the one given to SetType before connecting.
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        return mt->Set(m_type);
    }
    HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return S_OK; }
    // The filter's input takes our samples, which lie over the caller's memory.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override
    {
        // The caller may already hold an allocator in this slot; its reference is dropped before
        // the pointer is replaced.
        if (*allocator) (*allocator)->Release();
        *allocator = m_frames;
        m_frames->AddRef();
        ALLOCATOR_PROPERTIES request{1, static_cast<LONG>(m_type.lSampleSize), 1, 0}, actual{};
        HRESULT hr = m_frames->SetProperties(&request, &actual);
        // TRUE marks the samples read-only: they can lie over the caller's own input frame, which
        // the effect must not alter.
        if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(m_frames, TRUE);
        if (FAILED(hr)) {
            (*allocator)->Release();
            *allocator = nullptr;
        }
        return hr;
    }

private:
    // Not owned: it points at a member of the LinkFilter that also holds this pin.
    TargetAllocator* m_frames;
    CMediaType m_type;
};

class LinkSinkPin final : public CBaseInputPin {
public:
    LinkSinkPin(CBaseFilter* filter, CCritSec* lock, TargetAllocator* allocator)
        : CBaseInputPin("Host library sink pin", filter, lock, nullptr, u"In"), m_frames(allocator)
    {
    }

    void SetType(const CMediaType& mt) { m_type = mt; }
    // The filter leaves the data length of a gray frame unset; `length` 0 takes any.
    void Expect(const BYTE* target, LONG length)
    {
        // Arms the sink for one frame. Clearing m_received keeps the previous frame's delivery
        // from counting for this one.
        m_target = target;
        m_length = length;
        m_received = false;
    }
    bool Received() const { return m_received; }

    HRESULT CheckMediaType(const CMediaType* mt) override { return mt && SameHeader(*mt, m_type) ? S_OK : S_FALSE; }
    // The filter writes its output straight into the memory the frame names.
    HRESULT GetAllocator(IMemAllocator** allocator) override
    {
        if (!allocator) return E_POINTER;
        *allocator = m_frames;
        m_frames->AddRef();
        return S_OK;
    }
    HRESULT Receive(IMediaSample* sample) override
    {
        if (!sample) return E_POINTER;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The sample must lie at the very address Run named. One from another allocator would mean
        // the result went elsewhere and the caller's output was never written.
        if (data != m_target || (m_length != 0 && sample->GetActualDataLength() != m_length)) return E_UNEXPECTED;
        m_received = true;
        return S_OK;
    }

private:
    TargetAllocator* m_frames;
    CMediaType m_type;
    const BYTE* m_target = nullptr;
    LONG m_length = 0;
    bool m_received = false;
};

class LinkFilter final : public CBaseFilter {
public:
    // Each pin has a lock of its own, as pins of two filters would: connecting
    // the source takes its lock and then the effect's, connecting the sink the
    // effect's and then its own.
    LinkFilter()
        : CBaseFilter("Host library pins", nullptr, &m_lock, GUID_NULL), m_source(this, &m_sourceLock, &m_in),
          m_sink(this, &m_sinkLock, &m_out)
    {
    }
    ~LinkFilter() override = default;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override
    {
        if (n == 0) return &m_source;
        if (n == 1) return &m_sink;
        return nullptr;
    }

    CCritSec m_lock;
    CCritSec m_sourceLock;
    CCritSec m_sinkLock;
    // The allocators outlive the pins that point at them.
    TargetAllocator m_in;
    TargetAllocator m_out;
    LinkSourcePin m_source;
    LinkSinkPin m_sink;
};

// ---- FrameLink ---------------------------------------------------------------------

FrameLink::FrameLink(IBaseFilter* effect, std::string title) : m_effect(effect), m_title(std::move(title))
{
    ComPtr<IEnumPins> pins;
    if (FAILED(effect->EnumPins(pins.ReleaseAndGetAddressOf())) || !pins)
        throw Error("the " + m_title + " filter offers no pins");
    for (;;) {
        IPin* pin = nullptr;
        ULONG got = 0;
        if (pins->Next(1, &pin, &got) != S_OK || got != 1 || !pin) break;
        // Attach takes over the reference Next returned, so pins that are not kept are released at
        // the end of each pass.
        ComPtr<IPin> held = ComPtr<IPin>::Attach(pin);
        PIN_DIRECTION dir{};
        pin->QueryDirection(&dir);
        ComPtr<IPin>& slot = dir == PINDIR_INPUT ? m_effectIn : m_effectOut;
        // The first pin of each direction wins; later ones are ignored.
        if (!slot) slot = held;
    }
    if (!m_effectIn || !m_effectOut) throw Error("the " + m_title + " filter lacks an input or an output pin");
    if (FAILED(m_effectIn->QueryInterface(IID_IMemInputPin, m_effectInput.AsVoid())) || !m_effectInput)
        throw Error("the " + m_title + " filter's input pin takes no samples");
    // Created after the checks above, so their exceptions leave nothing to release. The destructor
    // gives back the reference taken next.
    m_pins = new LinkFilter;
    m_pins->AddRef();
}

FrameLink::~FrameLink()
{
    // The effect must let go of our pins and allocators before the filter that contains them is
    // released.
    Disconnect();
    m_effectInput.Reset();
    m_effectIn.Reset();
    m_effectOut.Reset();
    m_pins->Release();
}

void FrameLink::Connect(const LinkFormat& format)
{
    if (m_connected && m_format == format) return;
    // The old link goes before the new format is judged, so a refused format leaves no connection
    // at all.
    Disconnect();
    const size_t bytes = LinkFrameBytes(format);
    const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    // The filter judges every size a media type can describe; a sample must hold the frame.
    if (format.width <= 0 || format.height <= 0 || bytes > UINT32_MAX)
        throw Error("the " + m_title + " filter cannot take " + size + " frames: they do not fit a sample");

    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(format.gray ? &MEDIASUBTYPE_RGB8 : &MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo);
    // A gray frame carries the 256-entry gray ramp as its palette.
    const ULONG formatBytes = sizeof(VIDEOINFOHEADER) + (format.gray ? 256 * sizeof(RGBQUAD) : 0);
    BYTE* block = mt.AllocFormatBuffer(formatBytes);
    if (!block) throw Error("out of memory");
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = format.width;
    vih->bmiHeader.biHeight = format.height;  // positive: bottom-up rows
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = format.gray ? 8 : 24;
    vih->bmiHeader.biCompression = BI_RGB;
    // The cast loses nothing, as sizes above UINT32_MAX were refused above.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    vih->rcSource = RECT{0, 0, format.width, format.height};
    vih->rcTarget = RECT{0, 0, format.width, format.height};
    if (format.gray) {
        vih->bmiHeader.biClrUsed = 256;
        auto* palette = reinterpret_cast<RGBQUAD*>(block + sizeof(VIDEOINFOHEADER));
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<BYTE>(i);
            palette[i] = RGBQUAD{v, v, v, 0};
        }
    }
    mt.SetSampleSize(static_cast<ULONG>(bytes));
    // Must precede the connection: the source pin offers and accepts only the type it was given.
    m_pins->m_source.SetType(mt);

    HRESULT hr = m_pins->m_source.Connect(m_effectIn.Get(), &mt);
    if (FAILED(hr))
        throw Error("the " + m_title + " filter refuses " + size + (format.gray ? " 8-bit gray" : " RGB24") + " video: " +
                        ResultText(hr),
                    hr);
    // Recorded before the remaining steps, so a failure in any of them is undone by Disconnect.
    m_format = format;
    m_connected = true;
    // Sample lengths are signed LONGs, a tighter limit than the 32-bit image size in the header.
    if (bytes > static_cast<size_t>(INT32_MAX)) {
        Disconnect();
        throw Error("the " + m_title + " filter cannot take " + size + " frames: they do not fit a sample");
    }
    // The filter offers its input type as its output; our sink takes it.
    m_pins->m_sink.SetType(mt);
    // The null type leaves the proposal to the effect; the sink's CheckMediaType settles it.
    hr = m_effectOut->Connect(&m_pins->m_sink, nullptr);
    if (FAILED(hr)) {
        Disconnect();
        throw Error("the " + m_title + " filter's output does not connect: " + ResultText(hr), hr);
    }
    Start();
}

void FrameLink::Start()
{
    // Our pins go first, so the sink is ready before the effect can deliver. Stop takes the
    // reverse order.
    HRESULT hr = m_pins->Pause();
    if (SUCCEEDED(hr)) hr = m_effect->Pause();
    if (SUCCEEDED(hr)) hr = m_effect->Run(0);
    if (FAILED(hr)) {
        Disconnect();
        throw Error("the " + m_title + " filter does not start streaming: " + ResultText(hr), hr);
    }
}

void FrameLink::Stop()
{
    m_effect->Stop();
    m_pins->Stop();
}

// Takes the effect through stop and start while pins, format and allocators stay connected.
// Without a connection it does nothing.
void FrameLink::Restart()
{
    if (!m_connected) return;
    Stop();
    Start();
}

void FrameLink::Disconnect()
{
    // The pins are asked as well as the flag, so a half-made link is also taken down. Repeated
    // calls are harmless.
    if (!m_connected && !m_pins->m_source.IsConnected() && !m_pins->m_sink.IsConnected()) return;
    Stop();
    // The filter breaks its output connection along with its input.
    m_effectIn->Disconnect();
    m_effectOut->Disconnect();
    m_pins->m_source.Disconnect();
    m_pins->m_sink.Disconnect();
    m_connected = false;
}

void FrameLink::Run(const uint8_t* in, uint8_t* out, int64_t time)
{
    if (!m_connected) throw Error("the " + m_title + " filter is not connected");
    // Connect refused frames above INT32_MAX bytes, so the size fits a LONG.
    const auto bytes = static_cast<LONG>(LinkFrameBytes(m_format));
    // The filter only reads the input sample's memory.
    m_pins->m_in.SetTarget(const_cast<uint8_t*>(in), bytes);
    m_pins->m_out.SetTarget(out, bytes);
    m_pins->m_sink.Expect(out, m_format.gray ? 0 : bytes);

    IMediaSample* sample = nullptr;
    REFERENCE_TIME start = time;
    // A negative time sends the frame without a time stamp; zero is a valid start.
    HRESULT hr = m_pins->m_in.GetBuffer(&sample, time >= 0 ? &start : nullptr, nullptr, 0);
    if (SUCCEEDED(hr)) {
        sample->SetActualDataLength(bytes);
        sample->SetSyncPoint(TRUE);
        // The effect has to deliver its output to the sink within this call, because the result is
        // checked and the targets are cleared right after it.
        hr = m_effectInput->Receive(sample);
        sample->Release();
    }
    // Read before Expect below clears it. The targets are cleared ahead of both throws, so no
    // pointer to the caller's memory outlives the call, even on failure.
    const bool received = m_pins->m_sink.Received();
    m_pins->m_in.SetTarget(nullptr, 0);
    m_pins->m_out.SetTarget(nullptr, 0);
    m_pins->m_sink.Expect(nullptr, 0);
    if (FAILED(hr)) throw Error("the " + m_title + " filter failed on a frame: " + ResultText(hr), hr);
    // A success code alone is not enough: an effect may accept a frame and pass nothing on, which
    // would leave the output buffer unwritten.
    if (!received) throw Error("the " + m_title + " filter delivered no frame (" + ResultText(hr) + ")", hr);
}

}  // namespace kaleidos_sdk
