/*
 * Carries samples from an output pin to the input pin it is connected to, and settles which
 * allocator supplies their buffers. On connecting, the output pin's CheckConnect obtains the
 * peer's sample interface and CompleteConnect runs DecideAllocator, which tells the input pin the
 * choice. For streaming, Active commits that allocator, GetDeliveryBuffer draws samples from it
 * and Deliver calls the peer's Receive, which checks the state and records the sample's
 * properties. The dynamic pin adds a gate: streaming code brackets its use of the pin, and Block
 * closes the gate once no use is left.
 */
#include "platform/media/basepins.h"

#include <chrono>
#include <cstring>

#include "platform/media/allocator.h"
#include "platform/media/filter.h"

// ---- Input pin --------------------------------------------------------------

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                             const char16_t* name)
    : CBasePin(objectName, filter, lock, phr, name, PINDIR_INPUT)
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator) m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the allocator on the first request. Create's reference stays with the pin, and the
// caller gets one of its own to release.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = CMemAllocator::Create(&m_pAllocator);
        if (FAILED(hr)) {
            *allocator = nullptr;
            return hr;
        }
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    // The new allocator is referenced before the old one is released: when both are the same
    // object, the opposite order could destroy it.
    allocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly != 0;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (IsFlushing()) return S_FALSE;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    // S_FALSE, the answer while flushing, is a success code, so a FAILED test here would let the
    // sample through.
    if (hr != S_OK) return hr;

    AM_SAMPLE2_PROPERTIES& p = m_SampleProps;
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2))) && sample2) {
        hr = sample2->GetProperties(sizeof p, reinterpret_cast<BYTE*>(&p));
        sample2->Release();
        if (FAILED(hr)) return hr;
    } else {
        // Build the properties from the plain sample interface.
        std::memset(&p, 0, sizeof p);
        p.cbData = sizeof p;
        p.dwStreamId = AM_STREAM_MEDIA;
        hr = sample->GetTime(&p.tStart, &p.tStop);
        if (SUCCEEDED(hr)) {
            p.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
            // S_OK means both times are set; another success code means that only the start is, so
            // the stop flag stays off.
            if (hr == S_OK) p.dwSampleFlags |= AM_SAMPLE_STOPVALID;
        }
        if (sample->IsSyncPoint() == S_OK) p.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (sample->IsPreroll() == S_OK) p.dwSampleFlags |= AM_SAMPLE_PREROLL;
        if (sample->IsDiscontinuity() == S_OK) p.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        AM_MEDIA_TYPE* mt = nullptr;
        if (sample->GetMediaType(&mt) == S_OK && mt) {
            p.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            // Only the type check below reads it; it is not kept.
            CMediaType changed(*mt);
            DeleteMediaType(mt);
            if (CheckMediaType(&changed) != S_OK) return VFW_E_INVALIDMEDIATYPE;
            return SetMediaType(&changed);
        }
        p.lActual = sample->GetActualDataLength();
        p.cbBuffer = sample->GetSize();
        sample->GetPointer(&p.pbBuffer);
    }

    if ((p.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && p.pMediaType) {
        CMediaType changed(*p.pMediaType);
        if (CheckMediaType(&changed) != S_OK) {
            // A type we cannot take ends our stream.
            EndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
        hr = SetMediaType(&changed);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed)
{
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        // Any answer but S_OK ends the batch, and the refused sample is not counted: if the third
        // of five is refused, processed is 2 and that sample's result is returned.
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    // CheckStreaming reads this flag without taking the lock, hence the atomic: a flush can begin
    // while a sample is being handled.
    m_bFlushing.store(true, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing.store(false, std::memory_order_release);
    return S_OK;
}

HRESULT CBaseInputPin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

// A sink, when set, takes the message and its result is final; the upstream pin is asked only
// without one. VFW_E_NOT_FOUND means there is no receiver: the pin is unconnected, or its peer
// offers no quality control interface.
HRESULT CBaseInputPin::PassNotify(Quality& q)
{
    if (m_pQSink) return m_pQSink->Notify(m_pFilter, q);
    IPin* upstream = GetConnected();
    if (!upstream) return VFW_E_NOT_FOUND;
    IQualityControl* qc = nullptr;
    HRESULT hr = upstream->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&qc));
    if (FAILED(hr) || !qc) return VFW_E_NOT_FOUND;
    hr = qc->Notify(m_pFilter, q);
    qc->Release();
    return hr;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        // Decommitting first makes threads waiting in CMemAllocator::GetBuffer return; dropping
        // our reference alone would not wake them.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return CBasePin::BreakConnect();
}

HRESULT CBaseInputPin::Inactive()
{
    // A flush that was never ended must not make the next run refuse its samples.
    m_bFlushing.store(false, std::memory_order_release);
    if (m_pAllocator) return m_pAllocator->Decommit();
    return S_OK;
}

// ---- Output pin -------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                               const char16_t* name)
    : CBasePin(objectName, filter, lock, phr, name, PINDIR_OUTPUT)
{
}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    IMemInputPin* input = nullptr;
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr) || !input) return VFW_E_NO_TRANSPORT;
    if (m_pInputPin) m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    if (!m_pInputPin) return VFW_E_NO_TRANSPORT;
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// Leaves in *allocator a referenced allocator that both sides accepted, or null on failure. On
// entry the slot must hold null or an owned reference, because whatever is in it gets released.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    ALLOCATOR_PROPERTIES props{};
    // A failure here, such as CBaseInputPin's E_NOTIMPL, is no obstacle: props is zeroed
    // beforehand, and the alignment is then raised to 1.
    pin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0) props.cbAlign = 1;

    // Sizes the allocator in `*allocator` and offers it to the input pin; on
    // failure the allocator is let go.
    auto tryAllocator = [&](HRESULT obtained) {
        HRESULT hr = SUCCEEDED(obtained) && !*allocator ? VFW_E_NO_ALLOCATOR : obtained;
        if (SUCCEEDED(hr)) {
            // Each attempt starts from a fresh copy, so changes DecideBufferSize makes for the
            // first allocator do not reach the second.
            ALLOCATOR_PROPERTIES request = props;
            hr = DecideBufferSize(*allocator, &request);
            if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr)) return S_OK;
        }
        if (*allocator) {
            (*allocator)->Release();
            *allocator = nullptr;
        }
        return hr;
    };
    // The input pin's allocator first, then one of our own.
    if (SUCCEEDED(tryAllocator(pin->GetAllocator(allocator)))) return S_OK;
    // The argument is evaluated before the lambda's body, so *allocator is already filled when the
    // body tests it. The first attempt's error is dropped and this one's is returned.
    return tryAllocator(InitAllocator(allocator));
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) { return CMemAllocator::Create(allocator); }

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return CBasePin::BreakConnect();
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

// Samples travel through the memory input interface, while the end of stream, flush and segment
// calls below go to the peer's IPin.
HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* peer = GetConnected();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* peer = GetConnected();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* peer = GetConnected();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    IPin* peer = GetConnected();
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---- Dynamic output pin -------------------------------------------------------

CDynamicOutputPin::CDynamicOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                     const char16_t* name)
    : CBaseOutputPin(objectName, filter, lock, phr, name)
{
}

HRESULT CDynamicOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IPinFlowControl) return GetInterface(static_cast<IPinFlowControl*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Moves the pin between three states: NotBlocked, Pending while uses are still running, and
// Blocked. With two uses running a request becomes Pending; the first StopUsingOutputPin lowers
// the count to 1, the second to 0, and that one sets Blocked. A thread inside its own bracket must
// not call this without an event, as it would wait for itself.
HRESULT CDynamicOutputPin::Block(DWORD flags, HANDLE event)
{
    if (flags & ~AM_PIN_FLOW_CONTROL_BLOCK) return E_INVALIDARG;
    auto* notify = static_cast<CAMEvent*>(event);
    std::unique_lock<std::mutex> g(m_blockMutex);
    if (!(flags & AM_PIN_FLOW_CONTROL_BLOCK)) {
        if (notify) return E_INVALIDARG;
        // A withdrawn request sets its event too, so a thread waiting on it wakes; the event alone
        // therefore does not prove that the pin is blocked.
        if (m_BlockState == BlockState::Pending && m_pBlockedEvent) m_pBlockedEvent->Set();
        m_BlockState = BlockState::NotBlocked;
        m_pBlockedEvent = nullptr;
        g.unlock();
        m_blockChanged.notify_all();
        return S_OK;
    }
    if (m_BlockState != BlockState::NotBlocked) return VFW_E_PIN_ALREADY_BLOCKED;
    if (m_lUsers == 0) {
        m_BlockState = BlockState::Blocked;
        if (notify) notify->Set();
        return S_OK;
    }
    m_BlockState = BlockState::Pending;
    if (notify) {
        // The event is borrowed and must stay alive until the last use ends or the request is
        // withdrawn.
        m_pBlockedEvent = notify;
        return S_OK;
    }
    m_blockChanged.wait(g, [this] { return m_BlockState != BlockState::Pending; });
    // The wait also ends when another thread unblocks the pin, which is reported as a failure.
    return m_BlockState == BlockState::Blocked ? S_OK : VFW_E_STATE_CHANGED;
}

HRESULT CDynamicOutputPin::StartUsingOutputPin()
{
    std::unique_lock<std::mutex> g(m_blockMutex);
    // Pending holds new uses back as well, so the count can only fall until the block is reached.
    while (m_BlockState != BlockState::NotBlocked) {
        CAMEvent* stop = m_pStopEvent.load(std::memory_order_acquire);
        if (stop && stop->Check()) return VFW_E_STATE_CHANGED;
        // The stop event has no link to this condition: look at it now and then.
        m_blockChanged.wait_for(g, std::chrono::milliseconds(5));
    }
    ++m_lUsers;
    return S_OK;
}

void CDynamicOutputPin::StopUsingOutputPin()
{
    std::unique_lock<std::mutex> g(m_blockMutex);
    if (m_lUsers > 0) --m_lUsers;
    if (m_lUsers == 0 && m_BlockState == BlockState::Pending) {
        m_BlockState = BlockState::Blocked;
        if (m_pBlockedEvent) m_pBlockedEvent->Set();
        m_pBlockedEvent = nullptr;
        g.unlock();
        m_blockChanged.notify_all();
    }
}

HRESULT CDynamicOutputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
    // A reconnection while streaming must leave a usable allocator behind.
    if (SUCCEEDED(hr) && !IsStopped()) hr = Active();
    return hr;
}

HRESULT CDynamicOutputPin::Inactive() { return CBaseOutputPin::Inactive(); }

void CDynamicOutputPin::SetConfigInfo(IGraphConfig* config, CAMEvent* stopEvent)
{
    m_pGraphConfig = config;
    // The config is written first and the event stored with release: DynamicReconnect loads the
    // event with acquire before it reads the config, so a thread that sees this event also sees
    // the config set with it.
    m_pStopEvent.store(stopEvent, std::memory_order_release);
}

HRESULT CDynamicOutputPin::DynamicReconnect(const AM_MEDIA_TYPE* mt)
{
    CAMEvent* stop = m_pStopEvent.load(std::memory_order_acquire);
    if (!m_pGraphConfig || !stop) return E_FAIL;
    return m_pGraphConfig->Reconnect(this, nullptr, mt, nullptr, stop, AM_GRAPH_CONFIG_RECONNECT_CACHE_REMOVED_FILTERS);
}

HRESULT CDynamicOutputPin::ChangeMediaType(const CMediaType* mt)
{
    if (!mt) return E_POINTER;
    IPin* peer = GetConnected();
    if (!peer) return VFW_E_NOT_CONNECTED;
    // Only S_OK counts as acceptance; S_FALSE, though a success code, leads to the reconnection.
    if (peer->QueryAccept(mt) == S_OK) return SetMediaType(mt);
    return DynamicReconnect(mt);
}
