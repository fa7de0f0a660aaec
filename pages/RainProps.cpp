#include "pages/RainProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
enum Flag : size_t { kRandomRain = 2 };
enum Value : size_t { kWaveSpeed = 4, kDensity };
constexpr int kDensitySlider = 155;

// "Custom Rain Drops" is checked while RandomRain is not set.
constexpr CheckBoxControl kChecks[] = {EnableCheckBox(151), {158, kRandomRain, true, true}};
constexpr SliderControl kSliders[] = {
    {152, kWaveSpeed, 153, 1, 10, 1},
    {kDensitySlider, kDensity, 157, 1, 100, 1},
};
const PageDescription kDescription =
    DescribeRecordPage<CQRainProps>(IDD_RAIN_PAGE, IDS_RAIN_TITLE, "QUIL Video EFX Rain Filter", kChecks, {}, kSliders);
}  // namespace

CUnknown* CQRainProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQRainProps>(outer, phr);
}

CQRainProps::CQRainProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}

bool CQRainProps::ControlEnabledWhen(int id) { return id != kDensitySlider || !IsFlagSet(kRandomRain); }
