#include "effects/Lens.h"

#include "bench/bench_util.h"

namespace {
void Configure(CQLensFilter* f, const EffectArea*) { f->put_Refraction(40); }

void LensFrame(benchmark::State& state) { TimeEffectFrames<CQLensFilter>(state, false, Configure); }
void LensArea(benchmark::State& state) { TimeEffectFrames<CQLensFilter>(state, true, Configure); }
// A new refraction every frame: the map is built anew each time.
void LensFirstFrame(benchmark::State& state)
{
    TimeFirstFrames<CQLensFilter>(state, [](CQLensFilter* f, int64_t i) { f->put_Refraction(i % 2 ? 40 : 41); });
}
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(LensFrame, LensArea);
KALEIDOS_FIRST_FRAME_BENCHMARK(LensFirstFrame);
