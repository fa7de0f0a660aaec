/*
 * Times CQGlassTileFilter as constructed, without a configure step, over full frames and the
 * centred half-size area.
 */
#include "effects/GlassTile.h"

#include "bench/bench_util.h"

namespace {
void GlassTileFrame(benchmark::State& state) { TimeEffectFrames<CQGlassTileFilter>(state, false); }
void GlassTileArea(benchmark::State& state) { TimeEffectFrames<CQGlassTileFilter>(state, true); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(GlassTileFrame, GlassTileArea);
