// The Lens effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

namespace kaleidos_desc {
namespace lens {
// Describes the lens effect as compile-time data: a parameter table, the order of its stored
// fields, and one record tying them to names and resource ids. CQLensFilter takes that record as a
// template argument, and the class and interface ids are computed from it. The Row values index
// the table, so both must keep the same order.
enum Row : uint8_t { Enabled, Left, Top, Right, Bottom, EffectAreaEnabled, Refraction, KeepOriginalSurroundings };

// Refraction's lower bound of 10 equals CLensMap::kMinRefraction; the map divides by ten, so 20
// means an index of 2.0.
inline constexpr Param kParams[] = {
    EnabledRow("Lens_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    EffectAreaRow(),
    Clamped("Refraction", 7, "Refraction", 20, 10, 160,
            "Refractive index of the glass in tenths (10 is 1.0); higher values bend the picture more strongly."),
    Flag("KeepOriginalSurroundings", 8, "Keep_Original_Surroundings", true,
         "Keeps the picture around the lens; when off, the surroundings turn white."),
};
// A permutation of the row numbers, here 0, 5, 7, 1, 2, 3, 4, 6; it differs from the table order,
// so a new row needs an entry in both.
inline constexpr uint8_t kStoredOrder[] = {Enabled, EffectAreaEnabled, KeepOriginalSurroundings, Left, Top, Right,
                                           Bottom, Refraction};
}  // namespace lens

inline constexpr Effect kLens{
    .name = "lens",
    .title = "Lens",
    .displayName = "QUIL Video EFX Lens Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Lens",
    .interfaceName = "IQMVLens",
    .coclassName = "QMVLens",
    .idBlock = 4,
    .dialogId = 173,
    .titleStringId = 178,
    .minWidth = 1,
    .minHeight = 1,
    .params = lens::kParams,
    .storedOrder = lens::kStoredOrder,
    .pageOrder = lens::kStoredOrder,  // the page keeps the stored order
    .summary = "Shows the picture through a dome of glass that magnifies its middle.",
    .keepsHistory = false,
};
static_assert(IsWellFormed(kLens));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVLens = kaleidos_desc::kLens.Clsid();
inline constexpr CLSID CLSID_QMVLensPropertyPage = kaleidos_desc::kLens.PageClsid();
inline constexpr CLSID CLSID_QMVLensAbout = kaleidos_desc::kLens.AboutClsid();
inline constexpr IID IID_IQMVLens = kaleidos_desc::kLens.Iid();
