// Position pass-through: a filter's seeking requests go to the filter upstream
// of one of its input pins, unchanged. IMediaPosition, the automation form of
// seeking, is not offered.
#pragma once
#include "platform/com/unknown.h"
#include "platform/media/interfaces.h"
#include "platform/media/seekforward.h"

class CPosPassThru : public CUnknown, public CSeekingForwarder {
public:
    CPosPassThru(const char* name, IUnknown* outer, HRESULT* phr, IPin* pin);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;


private:
    // The upstream pin's seeking, with a reference; E_NOTIMPL when it has none.
    HRESULT GetForwardTarget(IMediaSeeking** seeking) override;

    IPin* m_pPin;  // our input pin; it outlives this object
};

// Creates the pass-through for `pin` aggregated by `outer`; returns its inner unknown.
HRESULT CreatePosPassThru(IUnknown* outer, BOOL renderer, IPin* pin, IUnknown** passThru);
