/*
 * Generates a stream of equal-length frames on a worker thread and lets callers seek in it. Active
 * starts the thread and Inactive stops it; in between, ThreadProc takes the next frame index, has
 * the callback fill a buffer and delivers it downstream. Positions are kept as frame numbers and
 * turned into media time at the interface. m_posMutex guards the positions and the quit, seek and
 * end-of-stream flags, and m_posChanged wakes the thread when they change.
 */
#include "platform/media/source.h"

#include <chrono>
#include <limits>

namespace {
constexpr LONGLONG kMaxTime = std::numeric_limits<LONGLONG>::max();

// Every frame index times the frame duration must fit in media time, so the
// frame count is cut to what does.
LONGLONG FrameCountThatFits(LONGLONG frames, REFERENCE_TIME frameDuration)
{
    if (frames < 0) return 0;
    // With a frame duration of 400000, any count above 23058430092136 is cut to that number, so
    // index times duration cannot overflow.
    return frames > kMaxTime / frameDuration ? kMaxTime / frameDuration : frames;
}

// Caller-given positions may be anywhere in 64 bits; sums saturate instead of wrapping.
LONGLONG SaturatingAdd(LONGLONG a, LONGLONG b)
{
    // The limit is tested by subtraction before the sum is made, since signed overflow is
    // undefined.
    if (b > 0 && a > kMaxTime - b) return kMaxTime;
    if (b < 0 && a < std::numeric_limits<LONGLONG>::min() - b) return std::numeric_limits<LONGLONG>::min();
    return a + b;
}
}  // namespace

// A duration below 1 becomes 1, because it is used as a divisor. Members are initialised in order
// of declaration, so m_tFrame must be declared before m_nFrames, and m_nFrames before m_stopFrame.
CPushSource::CPushSource(const CMediaType& mt, REFERENCE_TIME frameDuration, LONGLONG frameCount,
                         FrameCallback callback)
    : CBaseFilter("Push source", nullptr, &m_csFilter, GUID_NULL), m_type(mt), m_tFrame(frameDuration > 0 ? frameDuration : 1),
      m_nFrames(FrameCountThatFits(frameCount, m_tFrame)), m_callback(std::move(callback)), m_stopFrame(m_nFrames),
      m_pin(this, nullptr)
{
}

CPushSource::~CPushSource()
{
    // A source destroyed while active still stops its thread.
    m_pin.Inactive();
}

CBasePin* CPushSource::GetPin(int n) { return n == 0 ? &m_pin : nullptr; }

CPushSourcePin::CPushSourcePin(CPushSource* filter, HRESULT* phr)
    : CBaseOutputPin("Push source pin", filter, &filter->m_csFilter, phr, u"Out"), m_pSource(filter)
{
}

HRESULT CPushSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPushSourcePin::CheckMediaType(const CMediaType* mt)
{
    if (!mt) return E_POINTER;
    const CMediaType& t = m_pSource->m_type;
    // Only the three GUIDs are compared; a difference in the format block does not reject the
    // type.
    return mt->majortype == t.majortype && mt->subtype == t.subtype && mt->formattype == t.formattype ? S_OK
                                                                                                      : S_FALSE;
}

HRESULT CPushSourcePin::GetMediaType(int position, CMediaType* mt)
{
    if (!mt) return E_POINTER;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(m_pSource->m_type);
}

HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    LONG size = static_cast<LONG>(m_pSource->m_type.lSampleSize);
    // A type that gives no sample size still needs a buffer of at least one byte.
    if (size <= 0) size = 1;
    request->cBuffers = request->cBuffers < 2 ? 2 : request->cBuffers;
    request->cbBuffer = request->cbBuffer < size ? size : request->cbBuffer;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= size ? S_OK : E_FAIL;
}

HRESULT CPushSourcePin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    // A thread that is already running is kept; assigning over a joinable std::thread would
    // terminate the process.
    if (m_thread.joinable()) return S_OK;
    {
        std::lock_guard<std::mutex> g(m_pSource->m_posMutex);
        m_pSource->m_bQuit = false;
        m_pSource->m_bEosSent = false;
        m_pSource->m_bSeeked = true;  // every run starts with a new segment
    }
    m_thread = std::thread([this] { ThreadProc(); });
    return S_OK;
}

HRESULT CPushSourcePin::Inactive()
{
    {
        std::lock_guard<std::mutex> g(m_pSource->m_posMutex);
        m_pSource->m_bQuit = true;
    }
    m_pSource->m_posChanged.notify_all();
    // The quit flag is set and the base is stopped before the join. In the DirectShow base
    // classes, stopping an output pin decommits its allocator, which frees a thread waiting in
    // GetDeliveryBuffer; joining first could wait forever. The id test below keeps the thread from
    // joining itself.
    HRESULT hr = IsConnected() ? CBaseOutputPin::Inactive() : S_OK;
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return hr;
}

HRESULT CPushSourcePin::Notify(IBaseFilter*, Quality)
{
    ++m_pSource->m_quality;
    return S_OK;
}

void CPushSourcePin::ThreadProc()
{
    CPushSource& s = *m_pSource;
    for (;;) {
        LONGLONG index = 0, stopFrame = 0, first = 0;
        bool newSegment = false, endOfStream = false;
        {
            std::unique_lock<std::mutex> g(s.m_posMutex);
            // The thread sleeps only when end of stream has been sent and no frames are left
            // before the stop. A seek, a later stop position or a quit wakes it.
            s.m_posChanged.wait(g, [&] { return s.m_bQuit || s.m_bSeeked || s.m_next < s.m_stopFrame || !s.m_bEosSent; });
            if (s.m_bQuit) return;
            if (s.m_bSeeked) {
                s.m_bSeeked = false;
                s.m_bEosSent = false;
                s.m_segmentFirst = s.m_next;
                newSegment = true;
            }
            index = s.m_next;
            stopFrame = s.m_stopFrame;
            first = s.m_segmentFirst;
            if (index >= stopFrame) {
                endOfStream = true;
                s.m_bEosSent = true;
            }
        }
        // Held for the whole delivery, with m_posMutex released so that position queries need not
        // wait for downstream. Where both are held, here and in SetPositions, m_deliverMutex is
        // taken first; the opposite order could deadlock.
        std::lock_guard<std::mutex> deliver(s.m_deliverMutex);
        if (newSegment) DeliverNewSegment(first * s.m_tFrame, stopFrame * s.m_tFrame, 1.0);
        if (endOfStream) {
            DeliverEndOfStream();
            continue;
        }
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            // Downstream is stopping; wait for our own stop or a restart.
            std::unique_lock<std::mutex> g(s.m_posMutex);
            // m_next has not moved, so the same frame is tried again. The short wait keeps the
            // loop from spinning.
            s.m_posChanged.wait_for(g, std::chrono::milliseconds(2), [&] { return s.m_bQuit; });
            continue;
        }
        // S_OK delivers the frame. Any other success code ends the stream quietly, and a failure
        // also raises EC_ERRORABORT.
        hr = s.m_callback ? s.m_callback(index, sample) : S_OK;
        if (hr == S_OK) {
            // Stream time counts from the segment's first frame, media time from frame 0. With a
            // duration of 400000 and a seek to frame 10, frame 12 runs from 800000 to 1200000 and
            // has media time 12 to 13.
            REFERENCE_TIME start = (index - first) * s.m_tFrame, stop = start + s.m_tFrame;
            LONGLONG mediaStart = index, mediaStop = index + 1;
            sample->SetTime(&start, &stop);
            sample->SetMediaTime(&mediaStart, &mediaStop);
            sample->SetSyncPoint(TRUE);
            sample->SetDiscontinuity(newSegment ? TRUE : FALSE);
            Deliver(sample);
        } else if (FAILED(hr)) {
            s.NotifyEvent(EC_ERRORABORT, hr, 0);
        }
        sample->Release();
        std::lock_guard<std::mutex> g(s.m_posMutex);
        // If a seek came in after index was read, m_bSeeked is set and a good frame leaves m_next
        // alone, so the new position is not overwritten.
        if (hr != S_OK)
            s.m_next = s.m_stopFrame;  // end of stream comes next
        else if (!s.m_bSeeked)
            s.m_next = index + 1;
    }
}

// ---- Seeking ------------------------------------------------------------------

namespace {
constexpr DWORD kCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                        AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
bool IsMediaTime(const GUID* f) { return !f || *f == TIME_FORMAT_MEDIA_TIME; }
}  // namespace

HRESULT CPushSourcePin::GetCapabilities(DWORD* c)
{
    if (!c) return E_POINTER;
    *c = kCaps;
    return S_OK;
}

HRESULT CPushSourcePin::CheckCapabilities(DWORD* c)
{
    if (!c) return E_POINTER;
    const DWORD asked = *c;
    *c &= kCaps;
    // S_OK means that all the asked bits are supported, S_FALSE only some, and E_FAIL none. Asking
    // for nothing gives S_OK.
    if (*c == asked) return S_OK;
    return *c ? S_FALSE : E_FAIL;
}

HRESULT CPushSourcePin::IsFormatSupported(const GUID* f)
{
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CPushSourcePin::QueryPreferredFormat(GUID* f)
{
    if (!f) return E_POINTER;
    *f = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CPushSourcePin::GetTimeFormat(GUID* f) { return QueryPreferredFormat(f); }

HRESULT CPushSourcePin::IsUsingTimeFormat(const GUID* f)
{
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CPushSourcePin::SetTimeFormat(const GUID* f)
{
    if (!f) return E_POINTER;
    return *f == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CPushSourcePin::GetDuration(LONGLONG* d)
{
    if (!d) return E_POINTER;
    *d = m_pSource->m_nFrames * m_pSource->m_tFrame;
    return S_OK;
}

HRESULT CPushSourcePin::GetStopPosition(LONGLONG* p)
{
    if (!p) return E_POINTER;
    std::lock_guard<std::mutex> g(m_pSource->m_posMutex);
    *p = m_pSource->m_stopFrame * m_pSource->m_tFrame;
    return S_OK;
}

HRESULT CPushSourcePin::GetCurrentPosition(LONGLONG* p)
{
    if (!p) return E_POINTER;
    std::lock_guard<std::mutex> g(m_pSource->m_posMutex);
    *p = m_pSource->m_next * m_pSource->m_tFrame;
    return S_OK;
}

HRESULT CPushSourcePin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                          const GUID* sourceFormat)
{
    if (!target) return E_POINTER;
    if (!IsMediaTime(targetFormat) || !IsMediaTime(sourceFormat)) return E_INVALIDARG;
    *target = source;
    return S_OK;
}

HRESULT CPushSourcePin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags)
{
    CPushSource& s = *m_pSource;
    const DWORD cur = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stp = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((cur && !current) || (stp && !stop)) return E_POINTER;
    const LONGLONG duration = s.m_nFrames * s.m_tFrame;
    // Rounds down to a whole frame. With a duration of 400000, a current position of 1000000
    // becomes frame 2, while a stop of 1000000 has 399999 added first and becomes frame 3, so
    // frame 2 is still delivered.
    auto clampFrame = [&](LONGLONG t) {
        if (t < 0) t = 0;
        if (t > duration) t = duration;
        return t / s.m_tFrame;
    };
    const bool active = !IsStopped() && IsConnected();
    // The flush starts before the locks are taken. The thread may be blocked downstream while it
    // holds m_deliverMutex, and the flush is what lets it return; locking first could hang the
    // seek.
    if (active && cur) DeliverBeginFlush();
    {
        std::lock_guard<std::mutex> d(s.m_deliverMutex);
        std::lock_guard<std::mutex> g(s.m_posMutex);
        if (cur == AM_SEEKING_AbsolutePositioning)
            s.m_next = clampFrame(*current);
        else if (cur == AM_SEEKING_RelativePositioning || cur == AM_SEEKING_IncrementalPositioning)
            s.m_next = clampFrame(SaturatingAdd(s.m_next * s.m_tFrame, *current));
        // A stop inside a frame still delivers that frame.
        if (stp == AM_SEEKING_AbsolutePositioning)
            s.m_stopFrame = clampFrame(SaturatingAdd(*stop, s.m_tFrame - 1));
        else if (stp == AM_SEEKING_RelativePositioning || stp == AM_SEEKING_IncrementalPositioning)
            s.m_stopFrame = clampFrame(SaturatingAdd(SaturatingAdd(s.m_stopFrame * s.m_tFrame, *stop), s.m_tFrame - 1));
        if (cur) s.m_bSeeked = true;
        // The caller gets back the frame-aligned positions, even for a pointer passed without
        // positioning bits.
        if (current) *current = s.m_next * s.m_tFrame;
        if (stop) *stop = s.m_stopFrame * s.m_tFrame;
    }
    if (active && cur) DeliverEndFlush();
    s.m_posChanged.notify_all();
    return S_OK;
}

HRESULT CPushSourcePin::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    std::lock_guard<std::mutex> g(m_pSource->m_posMutex);
    // This is the next frame to be produced, which can be ahead of what downstream has shown.
    if (current) *current = m_pSource->m_next * m_pSource->m_tFrame;
    if (stop) *stop = m_pSource->m_stopFrame * m_pSource->m_tFrame;
    return S_OK;
}

HRESULT CPushSourcePin::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (earliest) *earliest = 0;
    if (latest) *latest = m_pSource->m_nFrames * m_pSource->m_tFrame;
    return S_OK;
}

// Frames go out at normal speed only, matching the rate of 1.0 that ThreadProc puts in each
// segment.
HRESULT CPushSourcePin::SetRate(double rate) { return rate == 1.0 ? S_OK : E_INVALIDARG; }

HRESULT CPushSourcePin::GetRate(double* rate)
{
    if (!rate) return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

HRESULT CPushSourcePin::GetPreroll(LONGLONG* preroll)
{
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}
