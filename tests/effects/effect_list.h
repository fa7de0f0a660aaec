// Every effect filter class of the module, in the order of the descriptions,
// for the tests that go over all of them.
#pragma once
#include <iterator>

#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Descriptions.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"

struct EffectClass {
    const kaleidos_desc::Effect* desc;
    CUnknown* (*create)(IUnknown*, HRESULT*);
};

template <class Filter>
constexpr EffectClass ClassOf()
{
    return {&Filter::kDesc, &Filter::CreateInstance};
}

inline constexpr EffectClass kEffectClasses[] = {
    ClassOf<CQAgingFilter>(), ClassOf<CQRainFilter>(), ClassOf<CQDizzyFilter>(),  ClassOf<CQGlassTileFilter>(),
    ClassOf<CQLensFilter>(),  ClassOf<CQMazeFilter>(), ClassOf<CQBumpMapFilter>(),
};

constexpr bool EffectClassesFollowTheDescriptions()
{
    if (std::size(kEffectClasses) != kaleidos_desc::kEffectCount) return false;
    for (size_t k = 0; k < kaleidos_desc::kEffectCount; ++k)
        if (kEffectClasses[k].desc != kaleidos_desc::kEffects[k]) return false;
    return true;
}
static_assert(EffectClassesFollowTheDescriptions());
