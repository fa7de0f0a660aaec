// The transform filter bases: one input, one output, and the operations a
// transform overrides. The pins themselves belong to the derived filter.
#pragma once
#include "platform/media/filter.h"
#include "platform/media/pin.h"

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid)
        : CBaseFilter(name, outer, &m_csFilter, clsid)
    {
    }

    // Per-sample work.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out) = 0;
    // Negotiation.
    virtual HRESULT CheckInputType(const CMediaType* in) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* mt) = 0;
    // Streaming hooks, run on Pause from Stopped and on Stop.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT AlterQuality(Quality) { return S_FALSE; }
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    // Sample flow from the input pin.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

protected:
    CCritSec m_csFilter;
    CCritSec m_csReceive;
};

// Video transforms add quality management on top; the module answers every
// quality message itself, so nothing more is needed here.
class CVideoTransformFilter : public CTransformFilter {
public:
    using CTransformFilter::CTransformFilter;
};
