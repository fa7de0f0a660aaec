// Dialog templates of the seven effect property pages and the string-table
// entries they add: page titles and the hint texts of their own controls.
#pragma once
#include <cstddef>

#include "effects/Descriptions.h"
#include "platform/win32/dialog.h"

// Dialog template ids, as the descriptions give them.
inline constexpr int IDD_AGING_PAGE = kaleidos_desc::kAging.dialogId;
inline constexpr int IDD_RAIN_PAGE = kaleidos_desc::kRain.dialogId;
inline constexpr int IDD_DIZZY_PAGE = kaleidos_desc::kDizzy.dialogId;
inline constexpr int IDD_GLASSTILE_PAGE = kaleidos_desc::kGlassTile.dialogId;
inline constexpr int IDD_LENS_PAGE = kaleidos_desc::kLens.dialogId;
inline constexpr int IDD_MAZE_PAGE = kaleidos_desc::kMaze.dialogId;
inline constexpr int IDD_BUMPMAP_PAGE = kaleidos_desc::kBumpMap.dialogId;

// Title string ids, as the descriptions give them.
inline constexpr int IDS_AGING_TITLE = kaleidos_desc::kAging.titleStringId;
inline constexpr int IDS_RAIN_TITLE = kaleidos_desc::kRain.titleStringId;
inline constexpr int IDS_DIZZY_TITLE = kaleidos_desc::kDizzy.titleStringId;
inline constexpr int IDS_GLASSTILE_TITLE = kaleidos_desc::kGlassTile.titleStringId;
inline constexpr int IDS_LENS_TITLE = kaleidos_desc::kLens.titleStringId;
inline constexpr int IDS_MAZE_TITLE = kaleidos_desc::kMaze.titleStringId;
inline constexpr int IDS_BUMPMAP_TITLE = kaleidos_desc::kBumpMap.titleStringId;

// The seven templates, Aging first.
extern const DialogTemplate* const kEffectPageDialogs[kaleidos_desc::kEffectCount];
inline constexpr size_t kEffectPageDialogCount = kaleidos_desc::kEffectCount;

// Titles and control hints of the seven pages (the effect-area group's hints
// belong to the shared table).
extern const StringTableEntry kEffectPageStrings[];
extern const size_t kEffectPageStringCount;
