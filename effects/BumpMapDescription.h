// The Bump Map effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

namespace kaleidos_desc {
namespace bumpmap {
// Positions in kParams, which kStoredOrder uses as indexes. Nothing at compile time compares the
// two lists, so a row added, removed or moved here needs the same change there.
enum Row : uint8_t {
    Enabled,
    Left,
    Top,
    Right,
    Bottom,
    EffectAreaEnabled,
    LightAngle,
    Elevation,
    Depth,
    XOffset,
    YOffset,
    Ambient,
    UseBuffer,
    Invert,
};

// DISPIDs must rise from row to row; here each is the row's position plus one, so LightAngle at
// position 6 has 7. The offsets' limits follow the frame: a width of 320 gives XOffset -319 to
// 319, and a width of 1 leaves only 0.
inline constexpr Param kParams[] = {
    EnabledRow("BumpMap_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    EffectAreaRow(),
    Clamped("LightAngle", 7, "Light_Angle", 135, 0, 360,
            "Direction the light comes from in the plane of the picture, in degrees."),
    Clamped("Elevation", 8, "Elevation", 45, 0, 90, "Height of the light above the picture, in degrees."),
    Clamped("Depth", 9, "Depth", 3, 1, 65, "Depth of the bumps; higher values cast deeper shadows."),
    FrameBound("XOffset", 10, "X_Offset", 0, {Axis::Width, -1, 1, 1, -1},
               "Horizontal shift of the height map against the picture, in pixels."),
    FrameBound("YOffset", 11, "Y_Offset", 0, {Axis::Height, -1, 1, 1, -1},
               "Vertical shift of the height map against the picture, in rows."),
    Clamped("Ambient", 12, "Ambient", 0, 0, 255, "Strength of the ambient light that lightens the shadows."),
    Flag("UseBuffer", 13, "Use_Buffer", false,
         "Takes the height map from the map given with SetMapBuffer instead of from the picture."),
    Flag("Invert", 14, "Invert", false, "Swaps light and shadow."),
};
// Also serves as the page order, so the four flags must stay ahead of the numbers. This is the
// binary format of stored settings: reordering it changes how existing data is read.
inline constexpr uint8_t kStoredOrder[] = {Enabled,    EffectAreaEnabled, UseBuffer, Invert,  Left,
                                           Top,        Right,             Bottom,    LightAngle, Elevation,
                                           Depth,      XOffset,           YOffset,   Ambient};
}  // namespace bumpmap

// The id block, name, settings key and dialog must differ from those of every other effect listed
// in kEffects, or the build stops there.
inline constexpr Effect kBumpMap{
    .name = "bumpmap",
    .title = "Bump Map",
    .displayName = "QUIL Video EFX BumpMap Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\BumpMap",
    .interfaceName = "IQMVBumpMap",
    .coclassName = "QMVBumpMap",
    .idBlock = 6,
    .dialogId = 188,
    .titleStringId = 205,
    .minWidth = 1,
    .minHeight = 1,
    .params = bumpmap::kParams,
    .storedOrder = bumpmap::kStoredOrder,
    .pageOrder = bumpmap::kStoredOrder,  // the page keeps the stored order
    .summary = "Lights the picture as an embossed relief under a directional light.",
    .keepsHistory = true,
};
// Checks the defaults of fixed ranges only; a default of a frame-bound row such as XOffset is not
// compared with its range.
static_assert(IsWellFormed(kBumpMap));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVBumpMap = kaleidos_desc::kBumpMap.Clsid();
// All four ids derive from idBlock, so changing that number changes each of them.
inline constexpr CLSID CLSID_QMVBumpMapPropertyPage = kaleidos_desc::kBumpMap.PageClsid();
inline constexpr CLSID CLSID_QMVBumpMapAbout = kaleidos_desc::kBumpMap.AboutClsid();
inline constexpr IID IID_IQMVBumpMap = kaleidos_desc::kBumpMap.Iid();
