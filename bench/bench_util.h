// Shared pieces of the effect benchmarks: a filter connected at a frame size,
// frames of a moving picture, and timing against a plain copy of the frame.
//
// Every benchmark takes the frame width, height and the threads the effects
// may split a frame across. Frames are timed in the steady state: the stream
// has started and its first frames (which build maps and tables) have run
// before the clock does.
#pragma once
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "effects/EffectSupport.h"
#include "bench/private_registry.h"
#include "frame/EffectFilter.h"
#include "platform/parallel/pool.h"
#include "tests/effects/clip_frames.h"
#include "tests/frame/test_effect.h"
#include "tests/frame/video_fixtures.h"

// A few 24-bit bottom-up frames of the clip, cycled through.
struct BenchFrame {
    static constexpr int kFrames = 4;

    BenchFrame(LONG w, LONG h) : width(w), height(h), stride(Stride(w, 24)), dst(static_cast<size_t>(stride) * h)
    {
        for (int i = 0; i < kFrames; ++i) {
            src[i].assign(dst.size(), 0);
            DrawClipFrame(src[i].data(), w, h, stride, i);
        }
    }
    FrameBuffers Buffers()
    {
        BYTE* in = src[current].data();
        return FrameBuffers{in, dst.data(), in, dst.data(), width, height, stride, static_cast<LONG>(dst.size())};
    }
    void Next() { current = (current + 1) % kFrames; }
    // The centred area of half the width and height.
    EffectArea CentredHalf() const
    {
        const LONG l = width / 4, t = height / 4, r = l + width / 2, b = t + height / 2;
        return EffectArea{l, t, r, b, height - b};
    }

    LONG width, height, stride;
    std::vector<BYTE> src[kFrames];
    std::vector<BYTE> dst;
    int current = 0;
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

inline const bool kBenchPrivateRegistry = UsePrivateRegistry();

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
        std::memcpy(frame.dst.data(), frame.src[i % BenchFrame::kFrames].data(), frame.dst.size());
        benchmark::ClobberMemory();
    }
    return SecondsSince(start) / kCopies;
}

// The threads of the benchmark's third argument, for as long as it runs.
class BenchThreads {
public:
    explicit BenchThreads(const benchmark::State& state)
    {
        SetMaxThreads(static_cast<int>(state.range(2)));
        PrepareThreads();
    }
    ~BenchThreads() { SetMaxThreads(0); }
    BenchThreads(const BenchThreads&) = delete;
    BenchThreads& operator=(const BenchThreads&) = delete;
};

// Times one processed frame per iteration and reports how many frame copies
// it costs as "x_copy".
template <class Process>
void TimeAgainstCopy(benchmark::State& state, BenchFrame& frame, Process&& process)
{
    const double copy = SecondsPerCopy(frame);
    double total = 0;
    for (auto _ : state) {
        const auto start = BenchClock::now();
        process();
        benchmark::ClobberMemory();
        const double elapsed = SecondsSince(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
        frame.Next();
    }
    const double perFrame = total / static_cast<double>(state.iterations());
    state.counters["x_copy"] = copy > 0 ? perFrame / copy : 0;
    state.counters["copy_ms"] = copy * 1e3;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Frames this many into a stream count as the steady state.
inline constexpr int kWarmUpFrames = 3;

// The usual pair of an effect's benchmarks, over the state.range(0) x
// state.range(1) frame at state.range(2) threads: frames of one stream
// through ProcessFrame, or through ProcessArea on the centred half-size area.
// `configure` sets the filter's parameters first; it is handed the area in
// area runs, else null.
template <class Filter, class Configure>
void TimeEffectFrames(benchmark::State& state, bool area, Configure&& configure)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    BenchThreads threads(state);
    ConnectedFilter<Filter> filter(w, h);
    BenchFrame frame(w, h);
    const EffectArea half = frame.CentredHalf();
    configure(filter.operator->(), area ? &half : nullptr);
    auto process = [&] {
        if (area)
            filter->ProcessArea(frame.Buffers(), half);
        else
            filter->ProcessFrame(frame.Buffers());
    };
    filter->StartStreaming();
    for (int i = 0; i < kWarmUpFrames; ++i, frame.Next()) process();
    TimeAgainstCopy(state, frame, process);
    filter->StopStreaming();
}

template <class Filter>
void TimeEffectFrames(benchmark::State& state, bool area)
{
    TimeEffectFrames<Filter>(state, area, [](Filter*, const EffectArea*) {});
}

// The first frame after a change that rebuilds what the effect works out
// once: `change(filter, i)` makes iteration i's change; the frame is timed.
template <class Filter, class Change>
void TimeFirstFrames(benchmark::State& state, Change&& change)
{
    const LONG w = static_cast<LONG>(state.range(0)), h = static_cast<LONG>(state.range(1));
    BenchThreads threads(state);
    ConnectedFilter<Filter> filter(w, h);
    BenchFrame frame(w, h);
    filter->StartStreaming();
    int64_t i = 0;
    for (auto _ : state) {
        change(filter.operator->(), i++);
        const auto start = BenchClock::now();
        filter->ProcessFrame(frame.Buffers());
        benchmark::ClobberMemory();
        state.SetIterationTime(SecondsSince(start));
    }
    filter->StopStreaming();
}

// Sizes and thread counts: the common sizes on one thread, and the two
// larger ones on four.
inline void EffectSizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "threads"});
    for (const auto& args : std::vector<std::vector<int64_t>>{
             {640, 480, 1}, {1280, 720, 1}, {1920, 1080, 1}, {1280, 720, 4}, {1920, 1080, 4}})
        b->Args(args);
}

// Registers an effect's two benchmarks.
#define KALEIDOS_EFFECT_BENCHMARKS(frameBench, areaBench)                                          \
    BENCHMARK(frameBench)->Apply(EffectSizes)->UseManualTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK(areaBench)->Apply(EffectSizes)->UseManualTime()->Unit(benchmark::kMillisecond)

// The first frame at 1920x1080, on one thread, on four and on every core.
#define KALEIDOS_FIRST_FRAME_BENCHMARK(bench)                                                                 \
    BENCHMARK(bench)                                                                                          \
        ->ArgNames({"w", "h", "threads"})                                                                     \
        ->Args({1920, 1080, 1})                                                                               \
        ->Args({1920, 1080, 4})                                                                               \
        ->Args({1920, 1080, 0})                                                                               \
        ->UseManualTime()                                                                                     \
        ->Unit(benchmark::kMillisecond)
