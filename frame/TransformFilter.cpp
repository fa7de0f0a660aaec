/*
 * Carries each sample from the input pin through Transform to the next filter, and relays stream
 * events and state changes along the same path. Receive first performs a requested output
 * reconnection, gets a buffer from InitializeOutputSample, transforms and delivers it, and lets
 * ResolveAbort turn the recorded codes into one result. Deliveries and allocator calls on the
 * output pin sit between StartUsingOutputPin and StopUsingOutputPin, and a successful start needs
 * its stop on each exit path. Pins are made on demand, both or neither, so code that can run early
 * must create them or test for null.
 */
#include "frame/TransformFilter.h"

#include <cstring>
#include <new>
#include <string>

#include "frame/Pins.h"
#include "frame/Trace.h"

namespace {
// Marker results: they say that the real code is held in m_hrThisFilter or m_hrDownstream.
// ResolveAbort exchanges them for that code, so Receive returns the real one.
constexpr HRESULT E_ABORTED_BY_THIS_FILTER = static_cast<HRESULT>(0xFEDCBA97u);
constexpr HRESULT E_ABORTED_BY_DOWNSTREAM_FILTER = static_cast<HRESULT>(0xFEDCBA98u);
// Negative as an HRESULT, so FAILED() catches it. Receive hands it upstream without announcing an
// abort.
constexpr HRESULT E_NO_OUTPUT_ALLOCATOR = static_cast<HRESULT>(0xFFFFFFFFu);
}  // namespace

CQUILTransformFilter::CQUILTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr)
    : CQUILTransformFilterBase(name, outer, clsid)
{
    // Any incoming code but S_OK becomes E_FAIL, even a success code such as S_FALSE.
    if (phr && *phr != S_OK) *phr = E_FAIL;
}

CQUILTransformFilter::~CQUILTransformFilter()
{
    // The filter owns both pins. They go here, in the destructor body, while m_evStop still
    // exists, because the output pin may hold its address.
    delete m_pInput;
    delete m_pOutput;
}

bool CQUILTransformFilter::CreatePins()
{
    if (m_pInput && m_pOutput) return true;
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CQUILTransformInputPin("Transform input pin", this, &hr, u"XForm In");
    if (!m_pInput) return false;
    m_pOutput = new (std::nothrow) CQUILDynamicOutputPin("Transform output pin", this, &hr, u"XForm Out");
    if (!m_pOutput) {
        // Undo the first pin so that the pair stays all or nothing; a later call can then try
        // again from the start.
        delete m_pInput;
        m_pInput = nullptr;
        return false;
    }
    return true;
}

CBasePin* CQUILTransformFilter::GetPin(int n)
{
    if (!CreatePins()) return nullptr;
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

HRESULT CQUILTransformFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!id) return VFW_E_NOT_FOUND;
    if (!CreatePins()) return E_OUTOFMEMORY;
    const std::u16string wanted(id);
    CBasePin* found = nullptr;
    // Each pin answers to a short and a long id, compared exactly, case included. The interface
    // handed out carries a reference that the caller must release.
    if (wanted == u"In" || wanted == u"XForm In")
        found = m_pInput;
    else if (wanted == u"Out" || wanted == u"XForm Out")
        found = m_pOutput;
    if (!found) return VFW_E_NOT_FOUND;
    return GetInterface(static_cast<IPin*>(found), reinterpret_cast<void**>(pin));
}

bool CQUILTransformFilter::InputConnected() const { return m_pInput && m_pInput->IsConnected(); }
bool CQUILTransformFilter::OutputConnected() const { return m_pOutput && m_pOutput->IsConnected(); }

// ---- Streaming ------------------------------------------------------------------

HRESULT CQUILTransformFilter::Receive(IMediaSample* sample)
{
    CQUILDynamicOutputPin* out = m_pOutput;
    // Samples of another stream are not video: they go downstream untouched, with no Transform and
    // no record in the pending results.
    if (m_pInput->SampleProps().dwStreamId != AM_STREAM_MEDIA) {
        HRESULT hr = out->StartUsingOutputPin();
        if (FAILED(hr)) return hr;
        IMemInputPin* downstream = out->InputPin();
        hr = downstream ? downstream->Receive(sample) : VFW_E_NOT_CONNECTED;
        out->StopUsingOutputPin();
        return hr;
    }

    // Reconnect before asking for a buffer, so that the buffer comes from the connection that will
    // carry it. The flag is cleared only on success; after a failure the next sample tries again.
    if (out->ReconnectPending()) {
        HRESULT hr = out->StartUsingOutputPin();
        if (SUCCEEDED(hr)) {
            hr = out->Reconnect(nullptr);
            out->StopUsingOutputPin();
        }
        if (FAILED(hr)) return AbortPlayback(hr);
        out->SetReconnectPending(false);
        // exchange() lets only the first reconnection after a Pause post the event; Pause arms it
        // again.
        if (!m_bQualityChanged.exchange(true)) NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
    }

    IMediaSample* outSample = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &outSample);
    if (FAILED(hr)) return hr;

    // InitializeOutputSample has already given up its own hold on the pin, so delivery takes a new
    // one. From here each path must release outSample exactly once.
    hr = out->StartUsingOutputPin();
    if (FAILED(hr)) {
        outSample->Release();
        return AbortPlayback(hr);
    }
    HRESULT r = Transform(sample, outSample);
    if (FAILED(r)) {
        outSample->Release();
        SetAbortedByThisFilter(r);
        hr = ResolveAbort(r);
    } else if (!out->InputPin()) {
        // With no downstream pin the failure counts as this filter's own, so ResolveAbort also
        // reports it to the graph.
        outSample->Release();
        hr = ResolveAbort(SetAbortedByThisFilter(E_UNEXPECTED));
    } else {
        HRESULT d = out->InputPin()->Receive(outSample);
        // Any nonzero downstream result is recorded, not only failures. If downstream returns
        // S_FALSE, that is stored, the marker goes to ResolveAbort, and Receive returns S_FALSE
        // without an abort event.
        HRESULT m = SetAbortedByDownstream(d);
        outSample->Release();
        hr = ResolveAbort(m);
    }
    out->StopUsingOutputPin();
    return hr;
}

HRESULT CQUILTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample)
{
    if (!outSample) return E_POINTER;
    *outSample = nullptr;
    const AM_SAMPLE2_PROPERTIES p = m_pInput->SampleProps();
    // A sample that is not a splice point asks the allocator for a buffer that need not be a sync
    // point.
    const DWORD flags = (p.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT;
    CQUILDynamicOutputPin* out = m_pOutput;

    HRESULT hr = out->StartUsingOutputPin();
    if (FAILED(hr)) return hr;
    if (!out->Allocator()) {
        out->StopUsingOutputPin();
        return E_NO_OUTPUT_ALLOCATOR;
    }
    REFERENCE_TIME start = p.tStart, stop = p.tStop;
    IMediaSample* o = nullptr;
    // Times are passed only when the input flags declare them valid; null tells the allocator
    // there is none.
    hr = out->Allocator()->GetBuffer(&o, (p.dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &start : nullptr,
                                     (p.dwSampleFlags & AM_SAMPLE_STOPVALID) ? &stop : nullptr, flags);
    if (FAILED(hr)) {
        out->StopUsingOutputPin();
        return hr;
    }

    IMediaSample2* o2 = nullptr;
    // Preferred path: one call copies flags, times and type-specific flags. Samples without
    // IMediaSample2 get the individual setters below.
    if (SUCCEEDED(o->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&o2))) && o2) {
        // The first 40 bytes: everything up to and including the stream id.
        constexpr DWORD kHead = 40;
        static_assert(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) == kHead, "property layout");
        AM_SAMPLE2_PROPERTIES op{};
        o2->GetProperties(kHead, reinterpret_cast<BYTE*>(&op));
        op.dwTypeSpecificFlags = p.dwTypeSpecificFlags;
        // The type-changed bit describes the output buffer, so it is kept from the output and
        // dropped from the input; every other bit comes from the input. Input splice point plus
        // type changed, onto an output with neither, gives splice point alone.
        op.dwSampleFlags = (op.dwSampleFlags & AM_SAMPLE_TYPECHANGED) | (p.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
        op.tStart = p.tStart;
        op.tStop = p.tStop;
        op.cbData = 32;
        o2->SetProperties(kHead, reinterpret_cast<const BYTE*>(&op));
        o2->Release();
    } else {
        if (p.dwSampleFlags & AM_SAMPLE_TIMEVALID) o->SetTime(&start, &stop);
        if (p.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) o->SetSyncPoint(TRUE);
        if (p.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) o->SetDiscontinuity(TRUE);
    }

    LONGLONG mediaStart = 0, mediaStop = 0;
    if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop))) o->SetMediaTime(&mediaStart, &mediaStop);
    // The sync state is read from the input sample itself and settles the flag on both paths; an
    // error result leaves the flag as it was.
    const HRESULT sync = sample->IsSyncPoint();
    if (sync == S_OK)
        o->SetSyncPoint(TRUE);
    else if (sync == S_FALSE)
        o->SetSyncPoint(FALSE);

    out->StopUsingOutputPin();
    *outSample = o;
    return S_OK;
}

HRESULT CQUILTransformFilter::SetAbortedByDownstream(HRESULT hr)
{
    // Storing S_OK also clears an earlier code.
    m_hrDownstream = hr;
    return hr != 0 ? E_ABORTED_BY_DOWNSTREAM_FILTER : S_OK;
}

HRESULT CQUILTransformFilter::SetAbortedByThisFilter(HRESULT hr)
{
    m_hrThisFilter = hr;
    return hr != 0 ? E_ABORTED_BY_THIS_FILTER : S_OK;
}

HRESULT CQUILTransformFilter::ResolveAbort(HRESULT hr)
{
    // A downstream result wins over the filter's own and is returned without an abort event. Both
    // codes are reset, or the next sample would inherit this one's failure.
    if (m_hrDownstream != 0) {
        const HRESULT d = m_hrDownstream;
        m_hrDownstream = m_hrThisFilter = S_OK;
        return d;
    }
    if (m_hrThisFilter != 0) {
        const HRESULT own = m_hrThisFilter;
        m_hrDownstream = m_hrThisFilter = S_OK;
        AbortPlayback(own);
        return own;
    }
    return hr;
}

HRESULT CQUILTransformFilter::AbortPlayback(HRESULT hr)
{
    NotifyGraphOfError(hr);
    return hr;
}

HRESULT CQUILTransformFilter::NotifyGraphOfError(HRESULT hr)
{
    if (!m_bNotifyOnError) return hr;
    std::string name = "NULL";
    if (m_pName) {
        name.clear();
        // The name is reduced to ASCII for the trace alone: u"Añ" becomes "A?".
        for (const char16_t* c = m_pName; *c; ++c) name += static_cast<char>(*c < 0x80 ? *c : '?');
    }
    TraceLog("\n\n### NotifyGraphOfError(%p, %S): hr=%s\n", static_cast<void*>(this), name.c_str(),
             ResultCodeText(hr).c_str());
    // The graph receives the failing code as the event's first parameter.
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

HRESULT CQUILTransformFilter::EndOfStream()
{
    // Unlike the flush and segment calls below, this one does not take the filter lock.
    CQUILDynamicOutputPin* out = m_pOutput;
    if (!out) return S_OK;
    HRESULT hr = out->StartUsingOutputPin();
    if (FAILED(hr)) return hr;
    hr = out->DeliverEndOfStream();
    out->StopUsingOutputPin();
    return hr;
}

HRESULT CQUILTransformFilter::BeginFlush()
{
    CAutoLock lock(FilterLock());
    CQUILDynamicOutputPin* out = m_pOutput;
    if (!out) return S_OK;
    HRESULT hr = out->StartUsingOutputPin();
    if (FAILED(hr)) return hr;
    hr = out->DeliverBeginFlush();
    out->StopUsingOutputPin();
    return hr;
}

HRESULT CQUILTransformFilter::EndFlush()
{
    CAutoLock lock(FilterLock());
    CQUILDynamicOutputPin* out = m_pOutput;
    if (!out) return S_OK;
    HRESULT hr = out->StartUsingOutputPin();
    if (FAILED(hr)) return hr;
    hr = out->DeliverEndFlush();
    out->StopUsingOutputPin();
    return hr;
}

HRESULT CQUILTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CAutoLock lock(FilterLock());
    CQUILDynamicOutputPin* out = m_pOutput;
    if (!out) return S_OK;
    HRESULT hr = out->StartUsingOutputPin();
    if (FAILED(hr)) return hr;
    hr = out->DeliverNewSegment(start, stop, rate);
    out->StopUsingOutputPin();
    return hr;
}

// S_FALSE says the quality request was not handled here.
HRESULT CQUILTransformFilter::AlterQuality(Quality) { return S_FALSE; }

HRESULT CQUILTransformFilter::RequestOutputReconnect()
{
    // Lock order is reconnect, then filter; keep it. Only a flag is set here, and the next media
    // sample in Receive does the work on the streaming thread.
    CAutoLock effect(ReconnectLock());
    CAutoLock lock(FilterLock());
    if (OutputConnected()) m_pOutput->SetReconnectPending(true);
    return S_OK;
}

// ---- State changes ------------------------------------------------------------------

HRESULT CQUILTransformFilter::Stop()
{
    CAutoLock lock(FilterLock());
    // Signalled before the state test, so a wait on this event ends even when the filter already
    // counts as stopped.
    m_evStop.Set();
    if (m_State == State_Stopped) return S_OK;
    if (InputConnected() && OutputConnected()) {
        // The input goes inactive before the streaming lock is taken. A streaming thread may hold
        // that lock while blocked, and waiting for it first could deadlock.
        m_pInput->Inactive();
        CAutoLock streaming(&m_csReceive);
        m_pOutput->Inactive();
        if (SUCCEEDED(StopStreaming())) {
            m_State = State_Stopped;
            m_bEOSDelivered = false;
        }
        m_evStop.Set();
    } else {
        m_State = State_Stopped;
        m_bEOSDelivered = false;
    }
    return S_OK;
}

HRESULT CQUILTransformFilter::Pause()
{
    CAutoLock lock(FilterLock());
    m_evStop.Reset();
    if (m_State != State_Paused) {
        if (!InputConnected()) {
            // Without an input no end of stream will ever arrive, so the filter sends one itself.
            // m_bEOSDelivered limits that to once until Stop clears it.
            if (m_pOutput && !m_bEOSDelivered) {
                if (SUCCEEDED(m_pOutput->StartUsingOutputPin())) {
                    m_pOutput->DeliverEndOfStream();
                    m_pOutput->StopUsingOutputPin();
                }
                m_bEOSDelivered = true;
            }
            m_State = State_Paused;
        } else {
            HRESULT hr = m_pOutput->StartUsingOutputPin();
            if (!OutputConnected()) {
                m_State = State_Paused;
            } else if (m_State == State_Stopped) {
                // Streaming starts only when coming from the stopped state; pausing a running
                // filter does not start it twice.
                CAutoLock streaming(&m_csReceive);
                StartStreaming();
            }
            if (SUCCEEDED(hr)) m_pOutput->StopUsingOutputPin();
        }
    }
    m_bQualityChanged = false;
    return CQUILTransformFilterBase::Pause();
}

HRESULT CQUILTransformFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CAutoLock lock(FilterLock());
    if (graph) {
        IGraphConfig* config = nullptr;
        // A graph that lacks IGraphConfig is refused before the base class joins it, because the
        // output pin needs that interface to reconnect.
        HRESULT hr = graph->QueryInterface(IID_IGraphConfig, reinterpret_cast<void**>(&config));
        if (FAILED(hr)) return hr;
        if (!config) return E_NOINTERFACE;
        hr = CQUILTransformFilterBase::JoinFilterGraph(graph, name);
        if (SUCCEEDED(hr) && CreatePins()) m_pOutput->SetConfigInfo(config, &m_evStop);
        config->Release();  // the graph owns us; the pin keeps the pointer only
        return hr;
    }
    HRESULT hr = CQUILTransformFilterBase::JoinFilterGraph(nullptr, name);
    // The pin holds a bare pointer, so it must be cleared when the filter leaves the graph.
    if (SUCCEEDED(hr) && m_pOutput) m_pOutput->SetConfigInfo(nullptr, nullptr);
    return hr;
}
