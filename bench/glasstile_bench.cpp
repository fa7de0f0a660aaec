#include "effects/GlassTile.h"

#include "bench/bench_util.h"

namespace {
// The first frame of a stream prepares what depends only on the geometry and
// the parameters; the frames after it reuse that.
constexpr int kFramesPerStream = 4;

void GlassTileFrame(benchmark::State& state) { TimeEffectFrames<CQGlassTileFilter>(state, kFramesPerStream, false); }
void GlassTileArea(benchmark::State& state) { TimeEffectFrames<CQGlassTileFilter>(state, kFramesPerStream, true); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(GlassTileFrame, GlassTileArea);
