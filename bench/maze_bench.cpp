#include "effects/Maze.h"

#include "bench/bench_util.h"

namespace {
// The first frame of a stream prepares what depends only on the geometry and
// the parameters; the frames after it reuse that.
constexpr int kFramesPerStream = 4;

void MazeFrame(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQMazeFilter> filter(w, h);
    BenchFrame frame(w, h);
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessFrame(frame.Buffers()); });
}

void MazeArea(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQMazeFilter> filter(w, h);
    BenchFrame frame(w, h);
    const EffectArea area = frame.CentredHalf();
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessArea(frame.Buffers(), area); });
}
}  // namespace

BENCHMARK(MazeFrame)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MazeArea)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
