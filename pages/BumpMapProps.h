// The Bump Map filter's property page: light, depth, ambient light, the
// offsets of the height map and the invert switch.
#pragma once
#include "effects/IQMVBumpMap.h"
#include "frame/ModuleIds.h"
#include "pages/EffectPages.h"
#include "pages/BumpMapRecord.h"

class CQBumpMapProps final : public CQRecordPage<IQMVBumpMap, &IID_IQMVBumpMap, BumpMapPageSettings> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQBumpMapProps(IUnknown* outer, HRESULT* phr);

protected:
    // The offsets run from 1 - W to W - 1 (1 - H to H - 1) of the frame size
    // taken at activation.
    void PrepareActivation(const PageFrameSize& frame) override;
    void AfterEffectArea(const PageFrameSize& frame) override;
    // An offset shows what the filter kept of it.
    void OnSliderMoved(const SliderControl& slider, LONG position) override;
};
