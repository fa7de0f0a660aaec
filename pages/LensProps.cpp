#include "pages/LensProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
enum Flag : size_t { kKeepOriginalSurroundings = 2 };
enum Value : size_t { kRefraction = 4 };

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(177), {174, kKeepOriginalSurroundings, false, false}};
constexpr SliderControl kSliders[] = {{175, kRefraction, 176, 10, 160, 5}};
const PageDescription kDescription =
    DescribeRecordPage<CQLensProps>(IDD_LENS_PAGE, IDS_LENS_TITLE, "QUIL Video EFX Lens Filter", kChecks, {}, kSliders);
}  // namespace

CUnknown* CQLensProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQLensProps>(outer, phr);
}

CQLensProps::CQLensProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}
