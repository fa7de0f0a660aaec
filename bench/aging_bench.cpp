#include "effects/Aging.h"

#include <stdlib.h>

#include <string>

#include "bench/bench_util.h"

namespace {
// Each iteration starts a stream and processes this many frames; the
// generator runs on, so scratches and bursts vary as they would in a stream.
constexpr int kFramesPerStream = 8;

// The filter writes its settings back when destroyed: keep that out of the
// user's registry.
const bool kPrivateRegistry = [] {
    if (getenv("KALEIDOS_REGISTRY_DIR")) return false;
    std::string dir = "/tmp/kaleidos-bench-XXXXXX";
    if (!mkdtemp(dir.data())) return false;
    return setenv("KALEIDOS_REGISTRY_DIR", dir.c_str(), 1) == 0;
}();

void Configure(CQAgingFilter* f)
{
    // Every pass on, with the most scratch slots.
    f->put_MaximumScratches(100);
}

void AgingFrame(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQAgingFilter> filter(w, h);
    Configure(filter.operator->());
    BenchFrame frame(w, h);
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessFrame(frame.Buffers()); });
    filter->StopStreaming();
}

void AgingArea(benchmark::State& state)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<CQAgingFilter> filter(w, h);
    Configure(filter.operator->());
    BenchFrame frame(w, h);
    const EffectArea area = frame.CentredHalf();
    filter->SetEffectArea(area.left, area.right, area.top, area.bottom);
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    TimeAgainstCopy(
        state, frame, kFramesPerStream, [&] { filter->StartStreaming(); },
        [&] { filter->ProcessArea(frame.Buffers(), area); });
    filter->StopStreaming();
}
}  // namespace

BENCHMARK(AgingFrame)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AgingArea)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
