#include "effects/Maze.h"

#include "bench/bench_util.h"

namespace {
void MazeFrame(benchmark::State& state) { TimeEffectFrames<CQMazeFilter>(state, false); }
void MazeArea(benchmark::State& state) { TimeEffectFrames<CQMazeFilter>(state, true); }
// A new division count every frame: the map is built anew each time.
void MazeFirstFrame(benchmark::State& state)
{
    TimeFirstFrames<CQMazeFilter>(state, [](CQMazeFilter* f, int64_t i) { f->put_Divisions(i % 2 ? 8 : 9); });
}
}  // namespace

KALEIDOS_EFFECT_BENCHMARKS(MazeFrame, MazeArea);
KALEIDOS_FIRST_FRAME_BENCHMARK(MazeFirstFrame);
