// Dialog templates of the seven effect property pages and the string-table
// entries they add: page titles and the hint texts of their own controls.
#pragma once
#include <cstddef>

#include "platform/win32/dialog.h"

// Dialog template ids.
inline constexpr int IDD_AGING_PAGE = 101;
inline constexpr int IDD_RAIN_PAGE = 154;
inline constexpr int IDD_DIZZY_PAGE = 159;
inline constexpr int IDD_GLASSTILE_PAGE = 166;
inline constexpr int IDD_LENS_PAGE = 173;
inline constexpr int IDD_MAZE_PAGE = 181;
inline constexpr int IDD_BUMPMAP_PAGE = 188;

// Title string ids.
inline constexpr int IDS_AGING_TITLE = 102;
inline constexpr int IDS_RAIN_TITLE = 156;
inline constexpr int IDS_DIZZY_TITLE = 165;
inline constexpr int IDS_GLASSTILE_TITLE = 172;
inline constexpr int IDS_LENS_TITLE = 178;
inline constexpr int IDS_MAZE_TITLE = 187;
inline constexpr int IDS_BUMPMAP_TITLE = 205;

// The seven templates, Aging first.
extern const DialogTemplate* const kEffectPageDialogs[7];
inline constexpr size_t kEffectPageDialogCount = 7;

// Titles and control hints of the seven pages (the effect-area group's hints
// belong to the shared table).
extern const StringTableEntry kEffectPageStrings[];
extern const size_t kEffectPageStringCount;
