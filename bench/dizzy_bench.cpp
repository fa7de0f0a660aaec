/*
 * Times CQDizzyFilter with no parameters set, on whole frames and the centred half-size area.
 */
#include "effects/Dizzy.h"

#include "bench/bench_util.h"

namespace {
void DizzyFrame(benchmark::State& state) { TimeEffectFrames<CQDizzyFilter>(state, false); }
void DizzyArea(benchmark::State& state) { TimeEffectFrames<CQDizzyFilter>(state, true); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(DizzyFrame, DizzyArea);
