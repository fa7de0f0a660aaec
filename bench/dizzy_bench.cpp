#include "effects/Dizzy.h"

#include "bench/bench_util.h"

namespace {
// Each iteration starts a stream and processes this many frames, so the
// history and the phase go through the same states every time.
constexpr int kFramesPerStream = 8;

void DizzyFrame(benchmark::State& state) { TimeEffectFrames<CQDizzyFilter>(state, kFramesPerStream, false); }
void DizzyArea(benchmark::State& state) { TimeEffectFrames<CQDizzyFilter>(state, kFramesPerStream, true); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(DizzyFrame, DizzyArea);
