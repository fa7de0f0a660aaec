// The Glass Tile effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

namespace kaleidos_desc {
namespace glasstile {
// Row numbers are indexes into kParams, from Enabled at 0 to Refraction at 8. The filter uses them
// to look up defaults and limits and to bind its fields, and both order tables below are lists of
// them.
enum Row : uint8_t { Enabled, Left, Top, Right, Bottom, EffectAreaEnabled, TileWidth, TileHeight, Refraction };

// Entries must stand in the order of Row. Swapping the two tile entries here alone would still
// pass the filter's BindsEveryRow check, which only counts bindings, yet the width field would
// then load and save under the height's key.
inline constexpr Param kParams[] = {
    EnabledRow("Glass_Tile_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    EffectAreaRow(),
    Clamped("TileWidth", 7, "Tile_Width", 20, 2, 50, "Width of each glass tile, in pixels."),
    Clamped("TileHeight", 8, "Tile_Height", 20, 2, 50, "Height of each glass tile, in rows."),
    Clamped("Refraction", 9, "Refraction", 2, 2, 10, "How strongly each tile distorts the picture behind it."),
};
// ExchangeSettings walks this order and stops at the first failure, so position matters: if
// reading TileWidth fails, TileHeight and Refraction keep their defaults while the six common rows
// before it are already loaded.
inline constexpr uint8_t kStoredOrder[] = {Enabled, EffectAreaEnabled, Left,      Top,       Right,
                                           Bottom,  TileWidth,         TileHeight, Refraction};
// The page applies TileHeight before TileWidth.
inline constexpr uint8_t kPageOrder[] = {Enabled, EffectAreaEnabled, Left,      Top,       Right,
                                         Bottom,  TileHeight,        TileWidth, Refraction};
}  // namespace glasstile

// With both minimums at 1, the filter's CheckInputType returns the base class's verdict without
// looking at the frame size or refusing top-down frames.
inline constexpr Effect kGlassTile{
    .name = "glasstile",
    .title = "Glass Tile",
    .displayName = "QUIL Video EFX Glass Tile Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\GlassTile",
    .interfaceName = "IQMVGlassTile",
    .coclassName = "QMVGlassTile",
    .idBlock = 3,
    .dialogId = 166,
    .titleStringId = 172,
    .minWidth = 1,
    .minHeight = 1,
    .params = glasstile::kParams,
    .storedOrder = glasstile::kStoredOrder,
    .pageOrder = glasstile::kPageOrder,
    .summary = "Shows the picture through a wall of glass blocks.",
    .keepsHistory = false,
};
static_assert(IsWellFormed(kGlassTile));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVGlassTile = kaleidos_desc::kGlassTile.Clsid();
// PropertyPages returns this id first and the About id second, drawn from the same description.
inline constexpr CLSID CLSID_QMVGlassTilePropertyPage = kaleidos_desc::kGlassTile.PageClsid();
inline constexpr CLSID CLSID_QMVGlassTileAbout = kaleidos_desc::kGlassTile.AboutClsid();
// The filter answers QueryInterface with the id from this same Iid() call, so clients and filter
// cannot drift apart.
inline constexpr IID IID_IQMVGlassTile = kaleidos_desc::kGlassTile.Iid();
