// Dialog templates of the seven effect property pages and the string-table
// entries they add: page titles and the hint texts of their own controls.
#pragma once
#include <cstddef>

#include "effects/Descriptions.h"
#include "platform/win32/dialog.h"

// The seven templates in the descriptions' order; their ids, like the title
// strings' ids, are the descriptions'.
extern const DialogTemplate* const kEffectPageDialogs[kaleidos_desc::kEffectCount];
inline constexpr size_t kEffectPageDialogCount = kaleidos_desc::kEffectCount;

// Titles and control hints of the seven pages (the effect-area group's hints
// belong to the shared table).
extern const StringTableEntry kEffectPageStrings[];
extern const size_t kEffectPageStringCount;
