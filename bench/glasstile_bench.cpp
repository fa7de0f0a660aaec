#include "effects/GlassTile.h"

#include "bench/bench_util.h"

namespace {
// The first frame of a stream prepares what depends only on the geometry and
// the parameters; the frames after it reuse that.
constexpr int kFramesPerStream = 4;

void GlassTileFrame(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQGlassTileFilter> filter(w, h);
    BenchFrame frame(w, h);
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessFrame(frame.Buffers()); });
}

void GlassTileArea(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQGlassTileFilter> filter(w, h);
    BenchFrame frame(w, h);
    const EffectArea area = frame.CentredHalf();
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessArea(frame.Buffers(), area); });
}
}  // namespace

BENCHMARK(GlassTileFrame)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GlassTileArea)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
