/*
 * Connects the pin base classes to the effect filter: each pin asks the filter about types,
 * connections and buffers, and the base class does the standard pin work. Samples, end of stream,
 * flushes and new segments enter at the input pin and go on to the filter, while quality messages
 * and seeking enter at the output pin and travel upstream. Both pins are built on the filter's own
 * lock, and Receive also takes the separate streaming lock. The input side has to be connected
 * first, since the output pin refuses connections and offers no types without it.
 */
#include "frame/Pins.h"

#include <cstring>

#include "frame/TransformFilter.h"
#include "platform/com/taskmem.h"
#include "platform/media/pospassthru.h"

CQUILTransformInputPin::CQUILTransformInputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr,
                                               const char16_t* name)
    : CBaseInputPin(objectName, filter, filter->FilterLock(), phr, name), m_pTransformFilter(filter)
{
}

HRESULT CQUILTransformInputPin::CheckMediaType(const CMediaType* mt)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(mt);
    // Anything but S_OK refuses the type, so S_FALSE from the filter is returned as it is and does
    // not count as acceptance.
    if (hr != S_OK) return hr;
    // With the output already connected, a new input type must also fit the type agreed
    // downstream.
    if (m_pTransformFilter->OutputConnected()) {
        return m_pTransformFilter->CheckTransform(
            mt, &static_cast<CBasePin*>(m_pTransformFilter->OutputPin())->CurrentMediaType());
    }
    return S_OK;
}

HRESULT CQUILTransformInputPin::SetMediaType(const CMediaType* mt)
{
    // The base goes first, so the filter is told only of a type that the pin has accepted.
    HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CQUILTransformInputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CQUILTransformInputPin::BreakConnect()
{
    // The filter hears of the break before the base undoes the connection; its result is ignored
    // so that the base's part runs regardless.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CQUILTransformInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CQUILTransformInputPin::CheckStreaming()
{
    if (!m_pTransformFilter->OutputConnected()) return VFW_E_NOT_CONNECTED;
    // The order of the tests decides the answer: a pin that is both flushing and stopped reports
    // S_FALSE, a success code, and not the wrong-state error.
    if (IsFlushing()) return S_FALSE;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    return S_OK;
}

HRESULT CQUILTransformInputPin::QueryId(LPWSTR* id)
{
    if (!id) return E_POINTER;
    static constexpr char16_t kId[] = u"In";
    // sizeof counts the terminator, so 6 bytes are allocated for the two letters and the zero. The
    // caller owns the copy and frees it with CoTaskMemFree.
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(sizeof kId));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, kId, sizeof kId);
    *id = copy;
    return S_OK;
}

HRESULT CQUILTransformInputPin::Receive(IMediaSample* sample)
{
    // Held across both the base's checks and the filter's processing, so whoever else takes the
    // streaming lock waits until the sample is done.
    CAutoLock lock(m_pTransformFilter->StreamingLock());
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return m_pTransformFilter->Receive(sample);
}

HRESULT CQUILTransformInputPin::EndOfStream()
{
    HRESULT hr;
    {
        // The lock covers just the state check; it is released before the filter is called.
        CAutoLock lock(m_pLock);
        hr = CheckStreaming();
    }
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->EndOfStream();
}

HRESULT CQUILTransformInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected() || !m_pTransformFilter->OutputConnected()) return VFW_E_NOT_CONNECTED;
    // The pin enters its flushing state before the filter starts to flush, so new samples are
    // turned away by then. EndFlush runs in the opposite order.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->BeginFlush();
}

HRESULT CQUILTransformInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    if (!IsConnected() || !m_pTransformFilter->OutputConnected()) return VFW_E_NOT_CONNECTED;
    // The filter finishes first and the pin leaves its flushing state last; if the filter fails,
    // the pin goes on flushing.
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CQUILTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBaseInputPin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

// ---- Output pin ---------------------------------------------------------------

CQUILDynamicOutputPin::CQUILDynamicOutputPin(const char* objectName, CQUILTransformFilter* filter, HRESULT* phr,
                                             const char16_t* name)
    : CDynamicOutputPin(objectName, filter, filter->FilterLock(), phr, name), m_pTransformFilter(filter)
{
}

CQUILDynamicOutputPin::~CQUILDynamicOutputPin()
{
    // The pass-through is aggregated by the filter: releasing its inner
    // unknown destroys it without touching the filter's count.
    if (m_pPosition) m_pPosition->Release();
}

HRESULT CQUILDynamicOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IMediaSeeking) {
        if (!m_pPosition) {
            // The pass-through is made on the first seeking query and kept for later ones, with
            // the filter's owner as its outer unknown and the input pin as its way upstream. If
            // creation fails, the query fails with the same code.
            HRESULT hr = CreatePosPassThru(m_pTransformFilter->GetOwner(), FALSE,
                                           static_cast<CBasePin*>(m_pTransformFilter->InputPin()), &m_pPosition);
            if (FAILED(hr)) return hr;
        }
        // The caller receives this pin's own IMediaSeeking, whose calls find the pass-through by
        // way of GetForwardTarget.
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    }
    return CDynamicOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CQUILDynamicOutputPin::CheckMediaType(const CMediaType* mt)
{
    if (!m_pTransformFilter->InputConnected()) return E_INVALIDARG;
    // An output type is judged only against the input pin's current type, hence the need for a
    // connected input.
    return m_pTransformFilter->CheckTransform(
        &static_cast<CBasePin*>(m_pTransformFilter->InputPin())->CurrentMediaType(), mt);
}

HRESULT CQUILDynamicOutputPin::SetMediaType(const CMediaType* mt)
{
    HRESULT hr = CDynamicOutputPin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CQUILDynamicOutputPin::CheckConnect(IPin* pin)
{
    if (!m_pTransformFilter->InputConnected()) return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr)) return hr;
    return CDynamicOutputPin::CheckConnect(pin);
}

HRESULT CQUILDynamicOutputPin::BreakConnect()
{
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    HRESULT hr = CDynamicOutputPin::BreakConnect();
    if (FAILED(hr)) return hr;
    // A pending reconnection belongs to the connection just broken. The flag is cleared only once
    // the base has succeeded.
    SetReconnectPending(false);
    return S_OK;
}

HRESULT CQUILDynamicOutputPin::CompleteConnect(IPin* receivePin)
{
    // The filter's step comes before the base's, because the base negotiates the allocator while
    // completing and calls back into DecideBufferSize.
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CDynamicOutputPin::CompleteConnect(receivePin);
}

HRESULT CQUILDynamicOutputPin::GetMediaType(int position, CMediaType* mt)
{
    // This is a success code, so without an input the type list simply looks empty.
    if (!m_pTransformFilter->InputConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(position, mt);
}

HRESULT CQUILDynamicOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CQUILDynamicOutputPin::Notify(IBaseFilter*, Quality q)
{
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    // S_FALSE means the filter left the message unhandled, and only then does it go upstream; any
    // other result, errors included, ends here.
    if (hr != S_FALSE) return hr;
    return m_pTransformFilter->InputPin()->PassNotify(q);
}

HRESULT CQUILDynamicOutputPin::Reconnect(const AM_MEDIA_TYPE* mt) { return DynamicReconnect(mt); }

HRESULT CQUILDynamicOutputPin::ChangeOutputMediaType(const CMediaType* mt)
{
    if (StartUsingOutputPin() != S_OK) return S_OK;
    HRESULT hr = ChangeMediaType(mt);
    // Balances the successful StartUsingOutputPin even when the type change fails; without it the
    // pin would stay marked as in use.
    StopUsingOutputPin();
    return hr;
}

HRESULT CQUILDynamicOutputPin::GetForwardTarget(IMediaSeeking** target)
{
    *target = nullptr;
    if (!m_pPosition) return E_NOTIMPL;
    // QueryInterface adds a reference, so on success the caller has to release the target. Every
    // failure is reported as E_NOTIMPL with a null target.
    if (FAILED(m_pPosition->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(target))) || !*target) {
        *target = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}
