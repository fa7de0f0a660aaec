// The module's factory-template table: for each effect in the order of the
// descriptions (Aging, Rain, Dizzy, Glass Tile, Lens, Maze, BumpMap), its
// filter, its property page and its About page.
#pragma once
#include <array>

#include "effects/Descriptions.h"
#include "platform/com/classfactory.h"
#include "platform/media/mapper.h"

inline constexpr int kTemplateCount = 3 * static_cast<int>(kaleidos_desc::kEffectCount);
extern const std::array<CFactoryTemplate, kTemplateCount> g_Templates;
extern const int g_cTemplates;

// Setup data shared by the seven filters: merit and the two pins.
inline constexpr DWORD kFilterMerit = MERIT_DO_NOT_USE;
extern const AMOVIESETUP_PIN g_FilterPins[2];
