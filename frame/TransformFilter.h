// The module's layers over the platform transform filter: its own pins, locks,
// stop event and input bit count.
#pragma once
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

    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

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
    CAMEvent m_evStop{true, false};
    bool m_bEOSDelivered = false;
    bool m_bSampleSkipped = false;
    bool m_bQualityChanged = false;
    LONG m_nInputBitCount = 0;
};
