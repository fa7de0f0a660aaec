/*
 * Builds the Rain page from constant control tables tied to fields of its settings record,
 * gathered into one description that the constructor hands to the base page. The page's own logic
 * is a single enabling rule, which reads the record's RandomRain flag.
 */
#include "pages/RainProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
namespace row = kaleidos_desc::rain;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kRain;
constexpr int kDensitySlider = 155;

// "Custom Rain Drops" is checked while RandomRain is not set.
constexpr CheckBoxControl kChecks[] = {EnableCheckBox(151), CheckBox(kEffect, row::RandomRain, 158, true, true)};
constexpr SliderControl kSliders[] = {
    Slider(kEffect, row::WaveSpeed, 152, 153, 1),
    Slider(kEffect, row::Density, kDensitySlider, 157, 1),
};
const PageDescription kDescription = DescribeRecordPage<CQRainProps>(kEffect, kChecks, {}, kSliders);
}  // namespace

CUnknown* CQRainProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQRainProps>(outer, phr);
}

CQRainProps::CQRainProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}

// Other controls get true without the flag being looked up; the density slider gets false while
// RandomRain is set.
bool CQRainProps::ControlEnabledWhen(int id) { return id != kDensitySlider || !IsFlagSet(RecordIndex(kEffect, row::RandomRain)); }
