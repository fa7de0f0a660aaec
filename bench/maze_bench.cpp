#include "effects/Maze.h"

#include "bench/bench_util.h"

namespace {
// The first frame of a stream prepares what depends only on the geometry and
// the parameters; the frames after it reuse that.
constexpr int kFramesPerStream = 4;

void MazeFrame(benchmark::State& state) { TimeEffectFrames<CQMazeFilter>(state, kFramesPerStream, false); }
void MazeArea(benchmark::State& state) { TimeEffectFrames<CQMazeFilter>(state, kFramesPerStream, true); }
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(MazeFrame, MazeArea);
