// The Lens filter's property page: refraction and the surroundings switch.
#pragma once
#include "effects/IQMVLens.h"
#include "frame/ModuleIds.h"
#include "pages/PageBase.h"

class CQLensProps final : public CQEffectPage<IQMVLens, &IID_IQMVLens> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQLensProps(IUnknown* outer, HRESULT* phr);
};
