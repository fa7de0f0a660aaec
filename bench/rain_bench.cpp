/*
 * Times CQRainFilter under one fixed configuration, by frame and by area.
 */
#include "effects/Rain.h"

#include "bench/bench_util.h"

namespace {
void Configure(CQRainFilter* f, const EffectArea*)
{
    // Runs before StartStreaming and the warm-up frames, so these values hold throughout the
    // timing.
    f->put_RandomRain(VARIANT_FALSE);
    f->put_Density(8);
    f->put_WaveSpeed(2);
}

void RainFrame(benchmark::State& state) { TimeEffectFrames<CQRainFilter>(state, false, Configure); }
void RainArea(benchmark::State& state) { TimeEffectFrames<CQRainFilter>(state, true, Configure); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(RainFrame, RainArea);
