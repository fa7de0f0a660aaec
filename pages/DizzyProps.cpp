#include "pages/DizzyProps.h"

#include "pages/EffectPages.h"
#include "resources/EffectPageDialogs.h"

namespace {
using I = IQMVDizzy;
enum Value : size_t { kZoomLevel = 4, kRotationSpeed };

constexpr FlagAccessor<I> kFlags[] = {KALEIDOS_COMMON_FLAGS(I)};
constexpr ValueAccessor<I> kValues[] = {
    KALEIDOS_COMMON_VALUES(I),
    {&I::get_ZoomLevel, &I::put_ZoomLevel},
    {&I::get_RotationSpeed, &I::put_RotationSpeed},
};
constexpr CheckBoxControl kChecks[] = {EnableCheckBox(160)};
constexpr SliderControl kSliders[] = {
    {161, kZoomLevel, 162, 0, 1000, 100},
    {164, kRotationSpeed, 163, 0, 1000, 100},
};
const PageDescription kDescription{IDD_DIZZY_PAGE, IDS_DIZZY_TITLE, "QUIL Video EFX Dizzy Filter", std::size(kFlags),
                                   std::size(kValues), kChecks, {}, kSliders};
}  // namespace

CUnknown* CQDizzyProps::CreateInstance(IUnknown* outer, HRESULT* phr) { return CreateEffectPage<CQDizzyProps>(outer, phr); }

CQDizzyProps::CQDizzyProps(IUnknown* outer, HRESULT* phr) : CQEffectPage(outer, phr, kDescription, kFlags, kValues) {}
