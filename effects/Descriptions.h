// Every effect of the module, in the order of the factory-template table.
// Adding an effect: write its description header and add one row here.
#pragma once
#include <iterator>

#include "effects/AgingDescription.h"
#include "effects/BumpMapDescription.h"
#include "effects/DizzyDescription.h"
#include "effects/GlassTileDescription.h"
#include "effects/LensDescription.h"
#include "effects/MazeDescription.h"
#include "effects/RainDescription.h"

namespace kaleidos_desc {
inline constexpr const Effect* kEffects[] = {&kAging, &kRain, &kDizzy, &kGlassTile, &kLens, &kMaze, &kBumpMap};
inline constexpr size_t kEffectCount = std::size(kEffects);

// The effect `name` names (its short name), or null.
constexpr const Effect* FindEffect(std::string_view name)
{
    for (const Effect* e : kEffects)
        if (name == e->name) return e;
    return nullptr;
}

namespace detail {
constexpr bool BlocksAreSound()
{
    for (size_t i = 0; i < kEffectCount; ++i) {
        if (!kaleidos_ids::BlockIsFree(kEffects[i]->idBlock)) return false;
        for (size_t j = 0; j < i; ++j) {
            if (kEffects[j]->idBlock == kEffects[i]->idBlock) return false;
            if (Equal(kEffects[j]->name, kEffects[i]->name)) return false;
            if (Equal(kEffects[j]->settingsKey, kEffects[i]->settingsKey)) return false;
            if (kEffects[j]->dialogId == kEffects[i]->dialogId) return false;
        }
    }
    return true;
}
}  // namespace detail
static_assert(detail::BlocksAreSound(),
              "every effect needs a block of ids of its own, clear of the common interfaces' ids, and its own "
              "name, settings key and dialog");
}  // namespace kaleidos_desc
