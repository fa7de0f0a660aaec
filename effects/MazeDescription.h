// The Maze effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

namespace kaleidos_desc {
namespace maze {
enum Row : uint8_t { Enabled, Left, Top, Right, Bottom, EffectAreaEnabled, Divisions, CenterBreak };

inline constexpr Param kParams[] = {
    // Maze keeps its switch under the Glass Tile key, in a store of its own.
    EnabledRow("Glass_Tile_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    EffectAreaRow(),
    Clamped("Divisions", 7, "Divisions", 8, 0, 64, "Number of mirrored sectors in each half turn."),
    Flag("CenterBreak", 8, "Center_Break", true,
         "Reflects the sectors from the centre; when off, the reflections are distorted."),
};
inline constexpr uint8_t kStoredOrder[] = {Enabled, EffectAreaEnabled, CenterBreak, Left, Top, Right, Bottom,
                                           Divisions};
}  // namespace maze

inline constexpr Effect kMaze{
    .name = "maze",
    .title = "Maze",
    .displayName = "QUIL Video EFX Maze Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Maze",
    .interfaceName = "IQMVMaze",
    .coclassName = "QMVMaze",
    .idBlock = 5,
    .dialogId = 181,
    .titleStringId = 187,
    .minWidth = 1,
    .minHeight = 1,
    .params = maze::kParams,
    .storedOrder = maze::kStoredOrder,
    .pageOrder = maze::kStoredOrder,  // the page keeps the stored order
    .summary = "Breaks the picture into a fan of mirrored sectors around its centre.",
    .keepsHistory = false,
};
static_assert(IsWellFormed(kMaze));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVMaze = kaleidos_desc::kMaze.Clsid();
inline constexpr CLSID CLSID_QMVMazePropertyPage = kaleidos_desc::kMaze.PageClsid();
inline constexpr CLSID CLSID_QMVMazeAbout = kaleidos_desc::kMaze.AboutClsid();
inline constexpr IID IID_IQMVMaze = kaleidos_desc::kMaze.Iid();
