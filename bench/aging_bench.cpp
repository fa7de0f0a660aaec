#include "effects/Aging.h"

#include "bench/bench_util.h"

namespace {
void Configure(CQAgingFilter* f, const EffectArea* area)
{
    // Every pass on, with the most scratch slots; the area matters to the densities.
    f->put_MaximumScratches(100);
    if (area) {
        f->SetEffectArea(area->left, area->right, area->top, area->bottom);
        f->put_EffectAreaEnabled(VARIANT_TRUE);
    }
}

void AgingFrame(benchmark::State& state) { TimeEffectFrames<CQAgingFilter>(state, false, Configure); }
void AgingArea(benchmark::State& state) { TimeEffectFrames<CQAgingFilter>(state, true, Configure); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(AgingFrame, AgingArea);
