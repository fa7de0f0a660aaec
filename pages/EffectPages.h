// What the seven effect pages share beyond the page base: the class-factory
// creation function, the Enable check box every page puts first, and the
// typed page whose accessor tables come from its settings record.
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

// A page over interface I whose record is the settings struct Settings.
template <class I, const IID* iid, class Settings>
class CQRecordPage : public CQEffectPage<I, iid> {
public:
    static const RecordAccessors<I, Settings>& Fields()
    {
        static const RecordAccessors<I, Settings> fields;
        return fields;
    }

protected:
    CQRecordPage(IUnknown* outer, HRESULT* phr, const PageDescription& description)
        : CQEffectPage<I, iid>(outer, phr, description, Fields().flags, Fields().values)
    {
    }
};

// A page's description with the field counts of its record.
template <class Page>
PageDescription DescribeRecordPage(int dialogId, int titleId, const char* fallbackName,
                                   std::span<const CheckBoxControl> checks, std::span<const RadioControl> radios,
                                   std::span<const SliderControl> sliders)
{
    return PageDescription{dialogId, titleId, fallbackName, Page::Fields().flags.size(), Page::Fields().values.size(),
                           checks, radios, sliders};
}
