#include "effects/Rain.h"

#include "bench/bench_util.h"

namespace {
// The water carries over from frame to frame, so each iteration starts a
// stream and processes this many frames: every iteration does the same work.
constexpr int kFramesPerStream = 16;

void Configure(CQRainFilter* f, const EffectArea*)
{
    f->put_RandomRain(VARIANT_FALSE);
    f->put_Density(8);
    f->put_WaveSpeed(2);
}

void RainFrame(benchmark::State& state) { TimeEffectFrames<CQRainFilter>(state, kFramesPerStream, false, Configure); }
void RainArea(benchmark::State& state) { TimeEffectFrames<CQRainFilter>(state, kFramesPerStream, true, Configure); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(RainFrame, RainArea);
