/*
 * Binds the Lens page's two check boxes and one slider to fields of the Lens effect description,
 * then passes the resulting tables to the shared record page as one description.
 */
#include "pages/LensProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
namespace row = kaleidos_desc::lens;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kLens;

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(177), CheckBox(kEffect, row::KeepOriginalSurroundings, 174)};
constexpr SliderControl kSliders[] = {Slider(kEffect, row::Refraction, 175, 176, 5)};
const PageDescription kDescription = DescribeRecordPage<CQLensProps>(kEffect, kChecks, {}, kSliders);
}  // namespace

CUnknown* CQLensProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQLensProps>(outer, phr);
}

CQLensProps::CQLensProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}
