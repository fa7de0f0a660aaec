// The Lens filter's property page: refraction and the surroundings switch.
#pragma once
#include "effects/IQMVLens.h"
#include "frame/ModuleIds.h"
#include "pages/EffectPages.h"
#include "pages/LensRecord.h"

class CQLensProps final : public CQRecordPage<IQMVLens, &IID_IQMVLens, LensPageSettings> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQLensProps(IUnknown* outer, HRESULT* phr);
};
