/*
 * Describes the Bump Map page's controls in tables and keeps its two offsets inside limits that
 * depend on the frame. At activation PrepareActivation clamps the offsets in the working record,
 * and AfterEffectArea later sends them to the filter and labels the ends of the sliders. When an
 * offset slider moves, the value is read back from the filter, so record and label follow it.
 */
#include "pages/BumpMapProps.h"

#include <algorithm>

#include "resources/EffectPageDialogs.h"

namespace {
namespace row = kaleidos_desc::bumpmap;
constexpr const kaleidos_desc::Effect& kEffect = kaleidos_desc::kBumpMap;
// Index into the record's values, not the row number in the description; the two must not be
// mixed.
constexpr size_t kXOffset = RecordIndex(kEffect, row::XOffset);
constexpr size_t kYOffset = RecordIndex(kEffect, row::YOffset);
constexpr int kXSlider = 198, kYSlider = 201;
constexpr int kXMaxLabel = 200, kYMaxLabel = 202, kXMinLabel = 206, kYMinLabel = 207;

constexpr CheckBoxControl kChecks[] = {EnableCheckBox(189), CheckBox(kEffect, row::Invert, 204)};
// The offsets' ranges follow the frame size.
constexpr SliderControl kSliders[] = {
    Slider(kEffect, row::LightAngle, 190, 191, 10), Slider(kEffect, row::Elevation, 192, 193, 10),
    Slider(kEffect, row::Depth, 194, 195, 1),       Slider(kEffect, row::Ambient, 196, 197, 5),
    Slider(kEffect, row::XOffset, kXSlider, 199, 1), Slider(kEffect, row::YOffset, kYSlider, 203, 1),
};
const PageDescription kDescription = DescribeRecordPage<CQBumpMapProps>(kEffect, kChecks, {}, kSliders);

bool IsOffset(int sliderId) { return sliderId == kXSlider || sliderId == kYSlider; }
}  // namespace

CUnknown* CQBumpMapProps::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    return CreateEffectPage<CQBumpMapProps>(outer, phr);
}

CQBumpMapProps::CQBumpMapProps(IUnknown* outer, HRESULT* phr) : CQRecordPage(outer, phr, kDescription) {}

namespace {
// Takes a description row such as row::XOffset, not a record index such as kXOffset.
kaleidos_desc::Range OffsetRange(size_t r, const PageFrameSize& frame)
{
    return kaleidos_desc::RangeAt(kEffect.params[r], frame.width, frame.height);
}
}  // namespace

void CQBumpMapProps::PrepareActivation(const PageFrameSize& frame)
{
    const kaleidos_desc::Range rx = OffsetRange(row::XOffset, frame);
    const kaleidos_desc::Range ry = OffsetRange(row::YOffset, frame);
    // For a frame 320 wide the range is -319 to 319, so a stored offset of 400 becomes 319 in the
    // working record.
    m_working.values[kXOffset] = std::clamp(m_working.values[kXOffset], rx.minimum, rx.maximum);
    m_working.values[kYOffset] = std::clamp(m_working.values[kYOffset], ry.minimum, ry.maximum);
}

void CQBumpMapProps::AfterEffectArea(const PageFrameSize& frame)
{
    PutValue(kXOffset, m_working.values[kXOffset]);
    PutValue(kYOffset, m_working.values[kYOffset]);
    const kaleidos_desc::Range rx = OffsetRange(row::XOffset, frame);
    const kaleidos_desc::Range ry = OffsetRange(row::YOffset, frame);
    SetLabelNumber(kXMaxLabel, rx.maximum);
    SetLabelNumber(kYMaxLabel, ry.maximum);
    SetLabelNumber(kXMinLabel, rx.minimum);
    SetLabelNumber(kYMinLabel, ry.minimum);
}

void CQBumpMapProps::OnSliderMoved(const SliderControl& slider, LONG position)
{
    // The base handling must run first, because the read below fetches what the filter holds after
    // the move.
    CQEffectPage::OnSliderMoved(slider, position);
    if (!IsOffset(slider.id)) return;
    GetValue(slider.value, &m_working.values[slider.value]);
    SetLabelNumber(slider.label, m_working.values[slider.value]);
}
