// What the seven effect pages share beyond the page base: the class-factory
// creation function and the Enable check box every page puts first.
#pragma once
#include <new>

#include "pages/PageBase.h"

template <class Page>
CUnknown* CreateEffectPage(IUnknown* outer, HRESULT* phr)
{
    auto* page = new (std::nothrow) Page(outer, phr);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

// The Enable box: bound to Enabled and rerunning EnableControls.
constexpr CheckBoxControl EnableCheckBox(int id) { return CheckBoxControl{id, kFlagEnabled, false, true}; }

// Accessors of the properties every record starts with: Enabled and
// EffectAreaEnabled, then Left, Top, Right and Bottom.
#define KALEIDOS_COMMON_FLAGS(I) {&I::get_Enabled, &I::put_Enabled}, {&I::get_EffectAreaEnabled, &I::put_EffectAreaEnabled}
#define KALEIDOS_COMMON_VALUES(I) \
    {&I::get_Left, &I::put_Left}, {&I::get_Top, &I::put_Top}, {&I::get_Right, &I::put_Right}, {&I::get_Bottom, &I::put_Bottom}
