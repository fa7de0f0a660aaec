// The Dizzy filter's property page: zoom level and rotation speed.
#pragma once
#include "effects/IQMVDizzy.h"
#include "frame/ModuleIds.h"
#include "pages/PageBase.h"

class CQDizzyProps final : public CQEffectPage<IQMVDizzy, &IID_IQMVDizzy> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQDizzyProps(IUnknown* outer, HRESULT* phr);
};
