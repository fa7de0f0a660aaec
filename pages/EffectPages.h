// What the seven effect pages share beyond the page base: the class-factory
// creation function, the Enable check box every page puts first, and the
// typed page whose accessor tables come from its settings record.
#pragma once
#include <cstdint>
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

// Where `row` of an effect's description stands in its page record: its
// index among the record's flags, or among its values.
constexpr size_t RecordIndex(const kaleidos_desc::Effect& e, size_t row)
{
    const bool flag = e.params[row].kind == kaleidos_desc::Kind::Flag;
    size_t index = 0;
    for (uint8_t r : e.pageOrder) {
        if (r == row) return index;
        if ((e.params[r].kind == kaleidos_desc::Kind::Flag) == flag) ++index;
    }
    return SIZE_MAX;
}

// Controls bound to a row of the description.
constexpr CheckBoxControl CheckBox(const kaleidos_desc::Effect& e, size_t row, int id, bool inverted = false,
                                   bool reruns = false)
{
    return CheckBoxControl{id, RecordIndex(e, row), inverted, reruns};
}
constexpr RadioControl Radio(const kaleidos_desc::Effect& e, size_t row, int id, LONG value, bool reruns = false)
{
    return RadioControl{id, e.params[row].kind == kaleidos_desc::Kind::Flag, RecordIndex(e, row), value, reruns};
}
// A slider over the row's put range: the range the filter clamps to.
constexpr SliderControl Slider(const kaleidos_desc::Effect& e, size_t row, int id, int label, LONG pageSize)
{
    const kaleidos_desc::Param& p = e.params[row];
    return SliderControl{id, RecordIndex(e, row), label, p.minimum, p.maximum, pageSize, p.frame};
}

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

// A page's description: dialog, title and fallback name from the effect's,
// with the field counts of its record.
template <class Page>
PageDescription DescribeRecordPage(const kaleidos_desc::Effect& e, std::span<const CheckBoxControl> checks,
                                   std::span<const RadioControl> radios, std::span<const SliderControl> sliders)
{
    return PageDescription{e.dialogId, e.titleStringId, e.displayName, Page::Fields().flags.size(),
                           Page::Fields().values.size(), checks, radios, sliders};
}
