#include "effects/BumpMap.h"

#include "bench/bench_util.h"

namespace {
// The default filter: the video is its own relief, rebuilt every frame.
void BumpMapFrame(benchmark::State& state) { TimeEffectFrames<CQBumpMapFilter>(state, false); }
void BumpMapArea(benchmark::State& state) { TimeEffectFrames<CQBumpMapFilter>(state, true); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(BumpMapFrame, BumpMapArea);
