#include "effects/Lens.h"

#include "bench/bench_util.h"

namespace {
// The map is built on the first frame after StartStreaming, then reused.
constexpr int kFramesPerStream = 10;

void LensFrame(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    BenchFrame frame(w, h);
    ConnectedFilter<CQLensFilter> filter(w, h);
    filter->put_Refraction(40);
    const FrameBuffers f = frame.Buffers();
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); }, [&] { filter->ProcessFrame(f); });
}

void LensArea(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    BenchFrame frame(w, h);
    ConnectedFilter<CQLensFilter> filter(w, h);
    filter->put_Refraction(40);
    const FrameBuffers f = frame.Buffers();
    const EffectArea area = frame.CentredHalf();
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); }, [&] { filter->ProcessArea(f, area); });
}
}  // namespace

BENCHMARK(LensFrame)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LensArea)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
