// The Rain filter's property page: wave speed, density and the choice
// between random showers and a fixed number of drops.
#pragma once
#include "effects/IQMVRain.h"
#include "frame/ModuleIds.h"
#include "pages/EffectPages.h"
#include "pages/RainRecord.h"

class CQRainProps final : public CQRecordPage<IQMVRain, &IID_IQMVRain, RainPageSettings> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQRainProps(IUnknown* outer, HRESULT* phr);

protected:
    // Density counts only while the drops are not random.
    bool ControlEnabledWhen(int id) override;
};
