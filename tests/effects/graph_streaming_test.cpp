// Every effect in a real graph: a few hundred frames from the push source's
// streaming thread through the filter to the sink, compared with the same
// effect driven frame by frame through Transform.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "effect_list.h"
#include "platform/media/graph.h"
#include "platform/media/sink.h"
#include "platform/media/source.h"
#include "tests/frame/test_effect.h"
#include "tests/frame/video_fixtures.h"

namespace {
constexpr LONG kW = 32, kH = 24, kBytes = 96 * kH;
constexpr LONGLONG kFrames = 240;
constexpr REFERENCE_TIME kFrame = 333333;

BYTE InputByte(LONGLONG frame, LONG b) { return static_cast<BYTE>(frame * 7 + b * 13 + (b >> 5)); }

// A new filter with one reference held by the caller.
CQEFXCommon* Create(const EffectClass& effect)
{
    HRESULT hr = S_OK;
    CUnknown* made = effect.create(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    auto* filter = dynamic_cast<CQEFXCommon*>(made);
    if (filter) filter->AddRef();
    return filter;
}

// The frames the effect gives when driven directly, after StartStreaming.
std::vector<std::vector<BYTE>> DirectFrames(const EffectClass& effect)
{
    std::vector<std::vector<BYTE>> frames;
    CQEFXCommon* filter = Create(effect);
    CUpstreamPin upstream;
    const CMediaType mt = MakeRgb24(kW, kH);
    EXPECT_EQ(filter->GetPin(0)->ReceiveConnection(&upstream, &mt), S_OK);
    EXPECT_EQ(filter->StartStreaming(), S_OK);
    TestSample in(kBytes), out(kBytes);
    for (LONGLONG i = 0; i < kFrames; ++i) {
        for (LONG b = 0; b < kBytes; ++b) in.data[static_cast<size_t>(b)] = InputByte(i, b);
        EXPECT_EQ(filter->Transform(in.sample, out.sample), S_OK);
        frames.push_back(out.data);
    }
    filter->StopStreaming();
    filter->GetPin(0)->Disconnect();
    filter->Release();
    return frames;
}
}  // namespace

TEST(GraphStreaming, EveryEffectStreamsAFewHundredFramesAsDirectCallsDo)
{
    for (const EffectClass& effect : kEffectClasses) {
        SCOPED_TRACE(effect.desc->name);
        const auto expected = DirectFrames(effect);

        CFilterGraph* graph = nullptr;
        ASSERT_EQ(CFilterGraph::Create(&graph), S_OK);
        CMediaType type = MakeRgb24(kW, kH);
        type.SetSampleSize(kBytes);
        auto* source = new CPushSource(type, kFrame, kFrames, [](LONGLONG i, IMediaSample* s) {
            BYTE* p = nullptr;
            if (s->GetSize() < kBytes || FAILED(s->GetPointer(&p))) return E_FAIL;
            for (LONG b = 0; b < kBytes; ++b) p[b] = InputByte(i, b);
            return s->SetActualDataLength(kBytes);
        });
        std::mutex mutex;
        std::vector<std::vector<BYTE>> frames;
        std::vector<REFERENCE_TIME> starts;
        auto* sink = new CSampleSink([&](IMediaSample* s) {
            BYTE* p = nullptr;
            s->GetPointer(&p);
            REFERENCE_TIME start = 0, stop = 0;
            s->GetTime(&start, &stop);
            std::lock_guard<std::mutex> g(mutex);
            frames.emplace_back(p, p + s->GetActualDataLength());
            starts.push_back(start);
            return S_OK;
        });
        CQEFXCommon* filter = Create(effect);
        ASSERT_NE(filter, nullptr);
        ASSERT_EQ(graph->AddFilter(source, u"source"), S_OK);
        ASSERT_EQ(graph->AddFilter(filter, u"effect"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink, u"sink"), S_OK);
        ASSERT_EQ(graph->Connect(source->GetPin(0), filter->GetPin(0)), S_OK);
        ASSERT_EQ(graph->Connect(filter->GetPin(1), sink->GetPin(0)), S_OK);
        ASSERT_EQ(graph->Run(), S_OK);
        LONG code = 0;
        ASSERT_EQ(graph->WaitForCompletion(20000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        graph->Stop();

        ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
        for (LONGLONG i = 0; i < kFrames; ++i) {
            EXPECT_EQ(starts[static_cast<size_t>(i)], i * kFrame) << i;
            ASSERT_EQ(frames[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << "frame " << i;
        }
        // The effect really ran: some frame differs from what went in.
        bool changed = false;
        for (LONGLONG i = 0; i < kFrames && !changed; ++i)
            for (LONG b = 0; b < kBytes && !changed; ++b)
                changed = frames[static_cast<size_t>(i)][static_cast<size_t>(b)] != InputByte(i, b);
        EXPECT_TRUE(changed);
        for (const GraphEvent& e : graph->Events()) EXPECT_NE(e.code, EC_ERRORABORT);
        filter->Release();
        graph->Release();
    }
}
