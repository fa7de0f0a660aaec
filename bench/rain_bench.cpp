#include "effects/Rain.h"

#include "bench/bench_util.h"

namespace {
// The water carries over from frame to frame, so each iteration starts a
// stream and processes this many frames: every iteration does the same work.
constexpr int kFramesPerStream = 16;

void Prepare(ConnectedFilter<CQRainFilter>& filter)
{
    filter->put_RandomRain(VARIANT_FALSE);
    filter->put_Density(8);
    filter->put_WaveSpeed(2);
}

void RainFrame(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQRainFilter> filter(w, h);
    Prepare(filter);
    BenchFrame frame(w, h);
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessFrame(frame.Buffers()); });
    filter->StopStreaming();
}

void RainArea(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQRainFilter> filter(w, h);
    Prepare(filter);
    BenchFrame frame(w, h);
    const EffectArea area = frame.CentredHalf();
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessArea(frame.Buffers(), area); });
    filter->StopStreaming();
}
}  // namespace

BENCHMARK(RainFrame)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RainArea)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
