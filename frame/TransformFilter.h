// The module's layers over the platform transform filter: its own pins, locks,
// stop event and input bit count.
#pragma once
#include <atomic>

#include "platform/media/transform.h"

class CQUILTransformInputPin;
class CQUILDynamicOutputPin;

// Mix-in shared with the property pages: the object's name.
class CQUILCommon {
public:
    explicit CQUILCommon(const char* name) : m_pszName(name) {}
    const char* ObjectName() const { return m_pszName; }

private:
    const char* m_pszName;
};

class CQUILTransformFilterBase : public CVideoTransformFilter, public CQUILCommon {
public:
    CQUILTransformFilterBase(const char* name, IUnknown* outer, REFCLSID clsid)
        : CVideoTransformFilter(name, outer, clsid), CQUILCommon(name)
    {
    }
};

class CQUILTransformFilter : public CQUILTransformFilterBase {
public:
    CQUILTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* phr);
    ~CQUILTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    // Streaming.
    HRESULT Receive(IMediaSample* sample) override;
    virtual HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** outSample);
    virtual HRESULT SetAbortedByDownstream(HRESULT hr);
    virtual HRESULT SetAbortedByThisFilter(HRESULT hr);
    virtual HRESULT ResolveAbort(HRESULT hr);
    virtual HRESULT AbortPlayback(HRESULT hr);
    virtual HRESULT NotifyGraphOfError(HRESULT hr);
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT AlterQuality(Quality q) override;
    // Asks for the output to be reconnected before the next sample.
    virtual HRESULT RequestOutputReconnect();

    // State changes and graph membership.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    CQUILTransformInputPin* InputPin() const { return m_pInput; }
    CQUILDynamicOutputPin* OutputPin() const { return m_pOutput; }
    bool InputConnected() const;
    bool OutputConnected() const;
    CCritSec* StreamingLock() { return &m_csReceive; }
    // biBitCount of the type last set on the input pin.
    LONG InputBitCount() const { return m_nInputBitCount; }

protected:
    // Creates both pins on first use; false when they cannot be created.
    bool CreatePins();

    CQUILTransformInputPin* m_pInput = nullptr;
    CQUILDynamicOutputPin* m_pOutput = nullptr;
    // Taken before the filter lock, by output reconnection requests only.
    virtual CCritSec* ReconnectLock() { return &m_csReconnect; }

    CAMEvent m_evStop{true, false};
    bool m_bEOSDelivered = false;
    bool m_bSampleSkipped = false;
    std::atomic<bool> m_bQualityChanged{false};
    LONG m_nInputBitCount = 0;
    HRESULT m_hrDownstream = S_OK;  // pending results, only inside Receive
    HRESULT m_hrThisFilter = S_OK;
    bool m_bNotifyOnError = true;

private:
    CCritSec m_csReconnect;
};
