// The Rain effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

namespace kaleidos_desc {
namespace rain {
// Each value is the position of its row in kParams, Density being 7 for the eighth row, so the two
// lists must keep the same order.
enum Row : uint8_t { Enabled, Left, Top, Right, Bottom, EffectAreaEnabled, WaveSpeed, Density, RandomRain };

// A row put in the middle shifts the index of the rows after it, so Row has to gain its name at
// the same place.
inline constexpr Param kParams[] = {
    EnabledRow("Rain_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    EffectAreaRow(),
    Clamped("WaveSpeed", 7, "Wave_Speed", 2, 1, 10, "How fast the ripples of the drops spread."),
    Clamped("Density", 8, "Density", 8, 1, 100, "Drops per frame when the rain is not random."),
    Flag("RandomRain", 9, "Random_Rain", true,
         "Lets showers of random strength come and go; when off, Density drops fall on every frame."),
};
// Indices into kParams, each row once: 0, 5, 8, 1, 2, 3, 4, 6, 7. kRain uses this array for the
// page as well, so an edit here changes both orders.
inline constexpr uint8_t kStoredOrder[] = {Enabled, EffectAreaEnabled, RandomRain, Left,   Top,
                                           Right,   Bottom,            WaveSpeed,  Density};
}  // namespace rain

inline constexpr Effect kRain{
    .name = "rain",
    .title = "Rain",
    .displayName = "QUIL Video EFX Rain Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Rain",
    .interfaceName = "IQMVRain",
    .coclassName = "QMVRain",
    .idBlock = 1,
    .dialogId = 154,
    .titleStringId = 156,
    .minWidth = 8,
    .minHeight = 8,
    .params = rain::kParams,
    .storedOrder = rain::kStoredOrder,
    .pageOrder = rain::kStoredOrder,  // the page keeps the stored order
    .summary = "Shows the picture through a water surface hit by raindrops.",
    .keepsHistory = true,
};
// A description that fails the check stops the build.
static_assert(IsWellFormed(kRain));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVRain = kaleidos_desc::kRain.Clsid();
// Computed from kRain at compile time, like the ids around it.
inline constexpr CLSID CLSID_QMVRainPropertyPage = kaleidos_desc::kRain.PageClsid();
inline constexpr CLSID CLSID_QMVRainAbout = kaleidos_desc::kRain.AboutClsid();
inline constexpr IID IID_IQMVRain = kaleidos_desc::kRain.Iid();
