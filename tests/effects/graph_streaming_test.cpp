// Every effect in a real graph: a few hundred frames from the push source's
// streaming thread through the filter to the sink, compared with the same
// effect driven frame by frame through Transform.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

// What streaming kFrames through source -> effect -> sink gave: the frames,
// their start times and whether the graph completed without an error abort.
struct StreamedRun {
    std::vector<std::vector<BYTE>> frames;
    std::vector<REFERENCE_TIME> starts;
    std::atomic<size_t> delivered{0};  // for other threads to watch
    LONG completion = 0;
    bool aborted = false;
};

// `during` runs on this thread while the frames flow.
void Stream(const EffectClass& effect, const std::function<void(CQEFXCommon*)>& during, StreamedRun* run)
{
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
    auto* sink = new CSampleSink([&](IMediaSample* s) {
        BYTE* p = nullptr;
        s->GetPointer(&p);
        REFERENCE_TIME start = 0, stop = 0;
        s->GetTime(&start, &stop);
        std::lock_guard<std::mutex> g(mutex);
        run->frames.emplace_back(p, p + s->GetActualDataLength());
        run->starts.push_back(start);
        ++run->delivered;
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
    during(filter);
    EXPECT_EQ(graph->WaitForCompletion(60000, &run->completion), S_OK);
    graph->Stop();
    for (const GraphEvent& e : graph->Events()) run->aborted = run->aborted || e.code == EC_ERRORABORT;
    filter->Release();
    graph->Release();
}
}  // namespace

TEST(GraphStreaming, EveryEffectStreamsAFewHundredFramesAsDirectCallsDo)
{
    for (const EffectClass& effect : kEffectClasses) {
        SCOPED_TRACE(effect.desc->name);
        const auto expected = DirectFrames(effect);
        StreamedRun run;
        Stream(effect, [](CQEFXCommon*) {}, &run);
        EXPECT_EQ(run.completion, EC_COMPLETE);
        EXPECT_FALSE(run.aborted);
        ASSERT_EQ(run.frames.size(), static_cast<size_t>(kFrames));
        for (LONGLONG i = 0; i < kFrames; ++i) {
            EXPECT_EQ(run.starts[static_cast<size_t>(i)], i * kFrame) << i;
            ASSERT_EQ(run.frames[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << "frame " << i;
        }
        // The effect really ran: some frame differs from what went in.
        bool changed = false;
        for (LONGLONG i = 0; i < kFrames && !changed; ++i)
            for (LONG b = 0; b < kBytes && !changed; ++b)
                changed = run.frames[static_cast<size_t>(i)][static_cast<size_t>(b)] != InputByte(i, b);
        EXPECT_TRUE(changed);
    }
}

// An application thread puts every parameter of the effect, through its
// automation interface, over and beyond its range while the frames flow;
// run under ThreadSanitizer with the rest of the suite.
TEST(GraphStreaming, EveryParameterOfEveryEffectChangesWhileItStreams)
{
    for (const EffectClass& effect : kEffectClasses) {
        SCOPED_TRACE(effect.desc->name);
        const kaleidos_desc::Effect& desc = *effect.desc;
        StreamedRun run;
        Stream(
            effect,
            [&](CQEFXCommon* filter) {
                IDispatch* dispatch = nullptr;
                ASSERT_EQ(static_cast<IUnknown*>(static_cast<CBaseFilter*>(filter))
                              ->QueryInterface(desc.Iid(), reinterpret_cast<void**>(&dispatch)),
                          S_OK);
                // Until the last frame is through, and at least one round.
                for (LONG round = 0; round < 1 || run.delivered + 1 < static_cast<size_t>(kFrames); ++round) {
                    for (const kaleidos_desc::Param& p : desc.params) {
                        VARIANT v;
                        VariantInit(&v);
                        if (p.kind == kaleidos_desc::Kind::Flag) {
                            v.vt = VT_BOOL;
                            v.boolVal = round % 2 ? VARIANT_TRUE : VARIANT_FALSE;
                        } else {
                            // From one below the range to one above it.
                            const LONG span = p.maximum - p.minimum + 3;
                            v.vt = VT_I4;
                            v.lVal = p.minimum - 1 + (span > 0 ? round % span : round);
                        }
                        DISPID named = DISPID_PROPERTYPUT;
                        DISPPARAMS args{&v, &named, 1, 1};
                        EXPECT_EQ(dispatch->Invoke(p.dispid, IID_NULL, 0, DISPATCH_PROPERTYPUT, &args, nullptr,
                                                   nullptr, nullptr),
                                  S_OK)
                            << p.name;
                    }
                    if (round > 100000) break;  // the stream stalled; the checks below say so
                }
                dispatch->Release();
            },
            &run);
        EXPECT_EQ(run.completion, EC_COMPLETE);
        EXPECT_FALSE(run.aborted);
        ASSERT_EQ(run.frames.size(), static_cast<size_t>(kFrames));
        for (const std::vector<BYTE>& frame : run.frames) EXPECT_EQ(frame.size(), static_cast<size_t>(kBytes));
    }
}
