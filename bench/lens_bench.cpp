#include "effects/Lens.h"

#include "bench/bench_util.h"

namespace {
// The map is built on the first frame after StartStreaming, then reused.
constexpr int kFramesPerStream = 10;

void Configure(CQLensFilter* f, const EffectArea*)
{
    f->put_Refraction(40);
}

void LensFrame(benchmark::State& state) { TimeEffectFrames<CQLensFilter>(state, kFramesPerStream, false, Configure); }
void LensArea(benchmark::State& state) { TimeEffectFrames<CQLensFilter>(state, kFramesPerStream, true, Configure); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(LensFrame, LensArea);
