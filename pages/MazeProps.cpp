#include "pages/MazeProps.h"

#include "resources/EffectPageDialogs.h"

namespace {
enum Flag : size_t { kCenterBreak = 2 };
enum Value : size_t { kDivisions = 4 };

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(182)};
// Each button puts its value even when the filter already holds it; neither
// reruns the enabling rule.
constexpr RadioControl kRadios[] = {
    {185, true, kCenterBreak, VARIANT_TRUE, false},
    {186, true, kCenterBreak, VARIANT_FALSE, false},
};
constexpr SliderControl kSliders[] = {{183, kDivisions, 184, 0, 64, 1}};
const PageDescription kDescription = DescribeRecordPage<CQMazeProps>(
    IDD_MAZE_PAGE, IDS_MAZE_TITLE, "QUIL Video EFX Maze Filter", kChecks, kRadios, kSliders);
}  // namespace

CUnknown* CQMazeProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQMazeProps>(outer, phr);
}

CQMazeProps::CQMazeProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}
