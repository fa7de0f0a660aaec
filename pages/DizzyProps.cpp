#include "pages/DizzyProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
enum Value : size_t { kZoomLevel = 4, kRotationSpeed };

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(160)};
constexpr SliderControl kSliders[] = {
    {161, kZoomLevel, 162, 0, 1000, 100},
    {164, kRotationSpeed, 163, 0, 1000, 100},
};
const PageDescription kDescription = DescribeRecordPage<CQDizzyProps>(
    IDD_DIZZY_PAGE, IDS_DIZZY_TITLE, "QUIL Video EFX Dizzy Filter", kChecks, {}, kSliders);
}  // namespace

CUnknown* CQDizzyProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQDizzyProps>(outer, phr);
}

CQDizzyProps::CQDizzyProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}
