#include "pages/LensProps.h"

#include "pages/EffectPages.h"
#include "resources/EffectPageDialogs.h"

namespace {
using I = IQMVLens;
enum Flag : size_t { kKeepOriginalSurroundings = 2 };
enum Value : size_t { kRefraction = 4 };

constexpr FlagAccessor<I> kFlags[] = {
    KALEIDOS_COMMON_FLAGS(I),
    {&I::get_KeepOriginalSurroundings, &I::put_KeepOriginalSurroundings},
};
constexpr ValueAccessor<I> kValues[] = {KALEIDOS_COMMON_VALUES(I), {&I::get_Refraction, &I::put_Refraction}};
constexpr CheckBoxControl kChecks[] = {EnableCheckBox(177), {174, kKeepOriginalSurroundings, false, false}};
constexpr SliderControl kSliders[] = {{175, kRefraction, 176, 10, 160, 5}};
const PageDescription kDescription{IDD_LENS_PAGE, IDS_LENS_TITLE, "QUIL Video EFX Lens Filter", std::size(kFlags),
                                   std::size(kValues), kChecks, {}, kSliders};
}  // namespace

CUnknown* CQLensProps::CreateInstance(IUnknown* outer, HRESULT* phr) { return CreateEffectPage<CQLensProps>(outer, phr); }

CQLensProps::CQLensProps(IUnknown* outer, HRESULT* phr) : CQEffectPage(outer, phr, kDescription, kFlags, kValues) {}
