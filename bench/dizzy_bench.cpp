#include "effects/Dizzy.h"

#include "bench/bench_util.h"

namespace {
// Each iteration starts a stream and processes this many frames, so the
// history and the phase go through the same states every time.
constexpr int kFramesPerStream = 8;

void DizzyFrame(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQDizzyFilter> filter(w, h);
    BenchFrame frame(w, h);
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessFrame(frame.Buffers()); });
    filter->StopStreaming();
}

void DizzyArea(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQDizzyFilter> filter(w, h);
    BenchFrame frame(w, h);
    const EffectArea area = frame.CentredHalf();
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessArea(frame.Buffers(), area); });
    filter->StopStreaming();
}
}  // namespace

BENCHMARK(DizzyFrame)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DizzyArea)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
