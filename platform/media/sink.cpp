/*
 * Ends a stream by passing its samples to a callback. The pin does the work, while the filter
 * holds the callbacks, locks and counters; m_csReceive keeps samples and the end-of-stream check
 * from overlapping.
 */
#include "platform/media/sink.h"

CSampleSink::CSampleSink(SampleCallback onSample, TypeCheck accepts)
    : CBaseFilter("Sample sink", nullptr, &m_csFilter, GUID_NULL), m_onSample(std::move(onSample)),
      m_accepts(std::move(accepts)), m_pin(this, nullptr)
{
}

CSampleSinkPin::CSampleSinkPin(CSampleSink* filter, HRESULT* phr)
    : CBaseInputPin("Sample sink pin", filter, &filter->m_csFilter, phr, u"In"), m_pSink(filter)
{
}

HRESULT CSampleSinkPin::CheckMediaType(const CMediaType* mt)
{
    if (!mt) return E_POINTER;
    return m_pSink->m_accepts ? m_pSink->m_accepts(mt) : S_OK;
}

HRESULT CSampleSinkPin::Receive(IMediaSample* sample)
{
    CAutoLock lock(&m_pSink->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Anything but S_OK from the base, S_FALSE included, keeps the sample from the callback.
    if (hr != S_OK) return hr;
    return m_pSink->m_onSample ? m_pSink->m_onSample(sample) : S_OK;
}

HRESULT CSampleSinkPin::EndOfStream()
{
    HRESULT hr;
    {
        CAutoLock lock(&m_pSink->m_csReceive);
        hr = CheckStreaming();
    }
    if (hr != S_OK) return hr;
    ++m_pSink->m_eos;
    // Sent after m_csReceive is released, so the notification does not hold up Receive.
    m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return S_OK;
}

HRESULT CSampleSinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    ++m_pSink->m_segments;
    return CBaseInputPin::NewSegment(start, stop, rate);
}
