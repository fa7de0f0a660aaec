#include "pages/BumpMapProps.h"

#include <algorithm>

#include "resources/EffectPageDialogs.h"

namespace {
enum Flag : size_t { kUseBuffer = 2, kInvert };
enum Value : size_t { kLightAngle = 4, kElevation, kDepth, kXOffset, kYOffset, kAmbient };
constexpr int kXSlider = 198, kYSlider = 201;
constexpr int kXMaxLabel = 200, kYMaxLabel = 202, kXMinLabel = 206, kYMinLabel = 207;

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(189), {204, kInvert, false, false}};
// The offsets' ranges come from the frame size (SliderRange).
constexpr SliderControl kSliders[] = {
    {190, kLightAngle, 191, 0, 360, 10}, {192, kElevation, 193, 0, 90, 10},  {194, kDepth, 195, 1, 65, 1},
    {196, kAmbient, 197, 0, 255, 5},     {kXSlider, kXOffset, 199, 0, 0, 1}, {kYSlider, kYOffset, 203, 0, 0, 1},
};
const PageDescription kDescription = DescribeRecordPage<CQBumpMapProps>(
    IDD_BUMPMAP_PAGE, IDS_BUMPMAP_TITLE, "QUIL Video EFX BumpMap Filter", kChecks, {}, kSliders);

bool IsOffset(int sliderId) { return sliderId == kXSlider || sliderId == kYSlider; }
}  // namespace

CUnknown* CQBumpMapProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQBumpMapProps>(outer, phr);
}

CQBumpMapProps::CQBumpMapProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}

void CQBumpMapProps::PrepareActivation(const PageFrameSize& frame)
{
    LONG& x = m_working.values[kXOffset];
    LONG& y = m_working.values[kYOffset];
    x = std::clamp(x, 1 - frame.width, frame.width - 1);
    y = std::clamp(y, 1 - frame.height, frame.height - 1);
}

void CQBumpMapProps::SliderRange(const SliderControl& slider, const PageFrameSize& frame, LONG* min, LONG* max)
{
    if (!IsOffset(slider.id)) {
        CQEffectPage::SliderRange(slider, frame, min, max);
        return;
    }
    const LONG extent = slider.id == kXSlider ? frame.width : frame.height;
    *min = 1 - extent;
    *max = extent - 1;
}

void CQBumpMapProps::AfterEffectArea(const PageFrameSize& frame)
{
    PutValue(kXOffset, m_working.values[kXOffset]);
    PutValue(kYOffset, m_working.values[kYOffset]);
    SetLabelNumber(kXMaxLabel, frame.width - 1);
    SetLabelNumber(kYMaxLabel, frame.height - 1);
    SetLabelNumber(kXMinLabel, 1 - frame.width);
    SetLabelNumber(kYMinLabel, 1 - frame.height);
}

void CQBumpMapProps::OnSliderMoved(const SliderControl& slider, LONG position)
{
    CQEffectPage::OnSliderMoved(slider, position);
    if (!IsOffset(slider.id)) return;
    GetValue(slider.value, &m_working.values[slider.value]);
    SetLabelNumber(slider.label, m_working.values[slider.value]);
}
