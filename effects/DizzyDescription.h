// The Dizzy effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

namespace kaleidos_desc {
namespace dizzy {
// Positions in kParams, also used by the filter to find the defaults and ranges of its own fields;
// keep both lists in the same order.
enum Row : uint8_t { Enabled, Left, Top, Right, Bottom, EffectAreaEnabled, ZoomLevel, RotationSpeed };

// The filter divides both of its own values by 1000. ZoomLevel 10 becomes a factor of (10 + 1000)
// / 1000 = 1.01, and 0 means no enlargement. RotationSpeed 20 adds 0.02 to the phase per frame, so
// the sin(t) part of the sway repeats after about 314 frames; 0 holds the phase still.
inline constexpr Param kParams[] = {
    EnabledRow("Dizzy_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    EffectAreaRow(),
    Clamped("ZoomLevel", 7, "Zoom_Level", 10, 0, 1000,
            "How much the trail of earlier frames is enlarged on every frame, in thousandths."),
    Clamped("RotationSpeed", 8, "Rotation_Speed", 20, 0, 1000,
            "How fast the trail sways around the centre, in thousandths of the sway per frame."),
};
// EffectAreaEnabled moves up beside Enabled because the page order, which shares this list, must
// have its flags first.
inline constexpr uint8_t kStoredOrder[] = {Enabled, EffectAreaEnabled, Left, Top, Right, Bottom, ZoomLevel,
                                           RotationSpeed};
}  // namespace dizzy

// History is kept because each output blends in three quarters of the previous one.
inline constexpr Effect kDizzy{
    .name = "dizzy",
    .title = "Dizzy",
    .displayName = "QUIL Video EFX Dizzy Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Dizzy",
    .interfaceName = "IQMVDizzy",
    .coclassName = "QMVDizzy",
    .idBlock = 2,
    .dialogId = 159,
    .titleStringId = 165,
    .minWidth = 1,
    .minHeight = 1,
    .params = dizzy::kParams,
    .storedOrder = dizzy::kStoredOrder,
    .pageOrder = dizzy::kStoredOrder,  // the page keeps the stored order
    .summary = "Gives the picture a swaying, zooming trail of its earlier frames.",
    .keepsHistory = true,
};
static_assert(IsWellFormed(kDizzy));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVDizzy = kaleidos_desc::kDizzy.Clsid();
inline constexpr CLSID CLSID_QMVDizzyPropertyPage = kaleidos_desc::kDizzy.PageClsid();
inline constexpr CLSID CLSID_QMVDizzyAbout = kaleidos_desc::kDizzy.AboutClsid();
inline constexpr IID IID_IQMVDizzy = kaleidos_desc::kDizzy.Iid();
