#include "bench/bench_util.h"

namespace {
// What the x_copy ratios divide by, on its own: one plain copy of the frame.
void FrameCopy(benchmark::State& state)
{
    BenchFrame frame(static_cast<LONG>(state.range(0)), static_cast<LONG>(state.range(1)));
    for (auto _ : state) {
        std::memcpy(frame.dst.data(), frame.src[frame.current].data(), frame.dst.size());
        benchmark::ClobberMemory();
        frame.Next();
    }
}
}  // namespace

BENCHMARK(FrameCopy)
    ->ArgNames({"w", "h"})
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
