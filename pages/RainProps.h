// The Rain filter's property page: wave speed, density and the choice
// between random showers and a fixed number of drops.
#pragma once
#include "effects/IQMVRain.h"
#include "frame/ModuleIds.h"
#include "pages/PageBase.h"

class CQRainProps final : public CQEffectPage<IQMVRain, &IID_IQMVRain> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQRainProps(IUnknown* outer, HRESULT* phr);

protected:
    // Density counts only while the drops are not random.
    bool ControlEnabledWhen(int id) override;
};
