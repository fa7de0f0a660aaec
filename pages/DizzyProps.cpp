/*
 * Binds the Dizzy page to its effect description: an Enable box and two sliders whose ranges come
 * from the description's rows, with reading and writing left to the record page it derives from.
 */
#include "pages/DizzyProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
namespace row = kaleidos_desc::dizzy;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kDizzy;

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(160)};
constexpr SliderControl kSliders[] = {
    Slider(kEffect, row::ZoomLevel, 161, 162, 100),
    Slider(kEffect, row::RotationSpeed, 164, 163, 100),
};
const PageDescription kDescription = DescribeRecordPage<CQDizzyProps>(kEffect, kChecks, {}, kSliders);
}  // namespace

CUnknown* CQDizzyProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQDizzyProps>(outer, phr);
}

CQDizzyProps::CQDizzyProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}
