#include "pages/MazeProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
namespace row = kaleidos_desc::maze;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kMaze;

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(182)};
// Each button puts its value even when the filter already holds it; neither
// reruns the enabling rule.
constexpr RadioControl kRadios[] = {
    Radio(kEffect, row::CenterBreak, 185, VARIANT_TRUE),
    Radio(kEffect, row::CenterBreak, 186, VARIANT_FALSE),
};
constexpr SliderControl kSliders[] = {Slider(kEffect, row::Divisions, 183, 184, 1)};
const PageDescription kDescription = DescribeRecordPage<CQMazeProps>(kEffect, kChecks, kRadios, kSliders);
}  // namespace

CUnknown* CQMazeProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQMazeProps>(outer, phr);
}

CQMazeProps::CQMazeProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}
