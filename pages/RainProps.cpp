#include "pages/RainProps.h"

#include "pages/EffectPages.h"
#include "resources/EffectPageDialogs.h"

namespace {
using I = IQMVRain;
enum Flag : size_t { kRandomRain = 2 };
enum Value : size_t { kWaveSpeed = 4, kDensity };
constexpr int kDensitySlider = 155;

constexpr FlagAccessor<I> kFlags[] = {KALEIDOS_COMMON_FLAGS(I), {&I::get_RandomRain, &I::put_RandomRain}};
constexpr ValueAccessor<I> kValues[] = {
    KALEIDOS_COMMON_VALUES(I),
    {&I::get_WaveSpeed, &I::put_WaveSpeed},
    {&I::get_Density, &I::put_Density},
};
// "Custom Rain Drops" is checked while RandomRain is not set.
constexpr CheckBoxControl kChecks[] = {EnableCheckBox(151), {158, kRandomRain, true, true}};
constexpr SliderControl kSliders[] = {
    {152, kWaveSpeed, 153, 1, 10, 1},
    {kDensitySlider, kDensity, 157, 1, 100, 1},
};
const PageDescription kDescription{IDD_RAIN_PAGE, IDS_RAIN_TITLE, "QUIL Video EFX Rain Filter", std::size(kFlags),
                                   std::size(kValues), kChecks, {}, kSliders};
}  // namespace

CUnknown* CQRainProps::CreateInstance(IUnknown* outer, HRESULT* phr) { return CreateEffectPage<CQRainProps>(outer, phr); }

CQRainProps::CQRainProps(IUnknown* outer, HRESULT* phr) : CQEffectPage(outer, phr, kDescription, kFlags, kValues) {}

bool CQRainProps::ControlEnabledWhen(int id) { return id != kDensitySlider || !IsFlagSet(kRandomRain); }
