// Shared pieces of the effect benchmarks: a filter connected at a frame size,
// a frame of a fixed pattern, and timing against a plain copy of the frame.
#pragma once
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "effects/EffectSupport.h"
#include "frame/EffectFilter.h"
#include "tests/frame/test_effect.h"
#include "tests/frame/video_fixtures.h"

// A 24-bit bottom-up frame with a deterministic picture.
struct BenchFrame {
    BenchFrame(LONG w, LONG h)
        : width(w), height(h), stride(Stride(w, 24)), src(static_cast<size_t>(stride) * h), dst(src.size())
    {
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>((i * 131) ^ (i >> 9));
    }
    FrameBuffers Buffers()
    {
        return FrameBuffers{src.data(), dst.data(), src.data(), dst.data(), width,
                            height,     stride,     3,          static_cast<LONG>(src.size())};
    }
    // The centred area of half the width and height.
    EffectArea CentredHalf() const
    {
        const LONG l = width / 4, t = height / 4, r = l + width / 2, b = t + height / 2;
        return EffectArea{l, t, r, b, height - b};
    }

    LONG width, height, stride;
    std::vector<BYTE> src, dst;
};

// Owns a filter whose input is connected at w x h, 24 bits.
template <class Filter>
class ConnectedFilter {
public:
    ConnectedFilter(LONG w, LONG h) : m_filter(new CQEffectFilter<Filter>(nullptr, &m_hr))
    {
        m_filter->AddRef();
        const CMediaType mt = MakeRgb24(w, h);
        m_filter->GetPin(0)->ReceiveConnection(&m_upstream, &mt);
    }
    ~ConnectedFilter()
    {
        m_filter->GetPin(0)->Disconnect();
        m_filter->Release();
    }
    ConnectedFilter(const ConnectedFilter&) = delete;
    ConnectedFilter& operator=(const ConnectedFilter&) = delete;
    Filter* operator->() const { return m_filter; }

private:
    HRESULT m_hr = S_OK;
    CUpstreamPin m_upstream;
    Filter* m_filter;
};

// Filters write their settings back when destroyed: keep benchmarks out of the
// user's registry unless a registry directory was chosen.
inline const bool kBenchPrivateRegistry = [] {
    if (getenv("KALEIDOS_REGISTRY_DIR")) return false;
    std::string dir = "/tmp/kaleidos-bench-XXXXXX";
    if (!mkdtemp(dir.data())) return false;
    return setenv("KALEIDOS_REGISTRY_DIR", dir.c_str(), 1) == 0;
}();

using BenchClock = std::chrono::steady_clock;

inline double SecondsSince(BenchClock::time_point start)
{
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// Seconds for one plain copy of the frame, measured in this run.
inline double SecondsPerCopy(BenchFrame& frame)
{
    constexpr int kCopies = 20;
    const auto start = BenchClock::now();
    for (int i = 0; i < kCopies; ++i) {
        std::memcpy(frame.dst.data(), frame.src.data(), frame.src.size());
        benchmark::ClobberMemory();
    }
    return SecondsSince(start) / kCopies;
}

// Times `frames` frames per iteration with manual timing, so that per-stream
// set-up in `prepare` stays outside the measurement, and reports how many
// frame copies one processed frame costs as "x_copy".
template <class Prepare, class Process>
void TimeAgainstCopy(benchmark::State& state, BenchFrame& frame, int frames, Prepare&& prepare, Process&& process)
{
    const double copy = SecondsPerCopy(frame);
    double total = 0;
    for (auto _ : state) {
        prepare();
        const auto start = BenchClock::now();
        for (int i = 0; i < frames; ++i) {
            process();
            benchmark::ClobberMemory();
        }
        const double elapsed = SecondsSince(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double perFrame = total / (static_cast<double>(state.iterations()) * frames);
    state.counters["x_copy"] = copy > 0 ? perFrame / copy : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

// The usual pair of an effect's benchmarks, over the state.range(0) x
// state.range(1) frame: `frames` frames per stream through ProcessFrame, or
// through ProcessArea on the centred half-size area. `configure` sets the
// filter's parameters first; it is handed the area in area runs, else null.
template <class Filter, class Configure>
void TimeEffectFrames(benchmark::State& state, int frames, bool area, Configure&& configure)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    ConnectedFilter<Filter> filter(w, h);
    BenchFrame frame(w, h);
    const EffectArea half = frame.CentredHalf();
    configure(filter.operator->(), area ? &half : nullptr);
    TimeAgainstCopy(
        state, frame, frames, [&] { filter->StartStreaming(); },
        [&] {
            if (area)
                filter->ProcessArea(frame.Buffers(), half);
            else
                filter->ProcessFrame(frame.Buffers());
        });
    filter->StopStreaming();
}

template <class Filter>
void TimeEffectFrames(benchmark::State& state, int frames, bool area)
{
    TimeEffectFrames<Filter>(state, frames, area, [](Filter*, const EffectArea*) {});
}

// Registers an effect's two benchmarks at 640x480 and 1920x1080.
#define KALEIDOS_EFFECT_BENCHMARKS(frameBench, areaBench)                                                       \
    BENCHMARK(frameBench)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK(areaBench)->Args({640, 480})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond)
