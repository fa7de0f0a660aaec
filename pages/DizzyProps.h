// The Dizzy filter's property page: zoom level and rotation speed.
#pragma once
#include "effects/IQMVDizzy.h"
#include "frame/ModuleIds.h"
#include "pages/EffectPages.h"
#include "pages/DizzyRecord.h"

class CQDizzyProps final : public CQRecordPage<IQMVDizzy, &IID_IQMVDizzy, DizzyPageSettings> {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CQDizzyProps(IUnknown* outer, HRESULT* phr);
};
