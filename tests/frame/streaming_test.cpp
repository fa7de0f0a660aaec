/*
 * Runs an effect between a source and a sink and checks what the sink receives and which events
 * the graph posts. Some tests let the source stream its frames and wait for completion. The others
 * build the fixture with zero frames, pause or run the graph, and push samples into the effect's
 * input pin themselves. In those tests delivery has finished when Receive returns, so the sink's
 * records can be read at once. The graph has to be connected before it is paused or run.
 */
#include <gtest/gtest.h>

#include "graph_fixture.h"

namespace {
// Milliseconds; bounds how long a stalled graph can hold up a test.
constexpr DWORD kWait = 5000;

TEST(Streaming, FramesFlowWithTheirTimesAndTheGraphCompletes)
{
    GraphFixture f(5);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(f.graph->WaitForCompletion(kWait, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(f.Count(), 5u);
    // For frame 2, byte 3, the source writes 5 and the sink must see 250.
    for (size_t i = 0; i < 5; ++i) {
        const Received& r = f.received[i];
        ASSERT_EQ(r.bytes.size(), 24u);
        // The test effect inverts every byte; the source writes i + b.
        for (size_t b = 0; b < 24; ++b) EXPECT_EQ(r.bytes[b], static_cast<BYTE>(255 - (i + b)));
        // Stream times count in frame durations while media times are plain frame numbers: frame 2
        // runs from 2 * kFrame to 3 * kFrame and has media times 2 and 3.
        EXPECT_EQ(r.start, static_cast<REFERENCE_TIME>(i) * GraphFixture::kFrame);
        EXPECT_EQ(r.stop, static_cast<REFERENCE_TIME>(i + 1) * GraphFixture::kFrame);
        EXPECT_EQ(r.mediaStart, static_cast<LONGLONG>(i));
        EXPECT_EQ(r.mediaStop, static_cast<LONGLONG>(i + 1));
        EXPECT_TRUE(r.sync);
    }
    EXPECT_TRUE(f.EventsWith(EC_ERRORABORT).empty());
}

TEST(Streaming, OneTransformFailureGivesOneErrorAbortAndTheNextSampleFlows)
{
    GraphFixture f(0);  // the source sends nothing; the test feeds the input pin
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Pause(), S_OK);
    auto* in = static_cast<CQUILTransformInputPin*>(f.effect->GetPin(0));
    TestSample s(24, 7);
    s.sample->SetActualDataLength(24);
    f.effect->failNext = true;
    EXPECT_EQ(in->Receive(s.sample), f.effect->failCode);
    auto aborts = f.EventsWith(EC_ERRORABORT);
    ASSERT_EQ(aborts.size(), 1u);
    // The event's first parameter carries the failure code; the cast brings it back to the width
    // of an HRESULT for the comparison.
    EXPECT_EQ(static_cast<HRESULT>(aborts[0].param1), f.effect->failCode);
    // The failure applies to one sample only, so sending the same sample again succeeds and adds
    // no second event.
    EXPECT_EQ(in->Receive(s.sample), S_OK);
    EXPECT_EQ(f.Count(), 1u);
    EXPECT_EQ(f.EventsWith(EC_ERRORABORT).size(), 1u);
    // Both output samples went back: the single-buffer allocator hands out another.
    EXPECT_EQ(in->Receive(s.sample), S_OK);
    EXPECT_EQ(f.Count(), 2u);
}

TEST(Streaming, DownstreamResultsComeBackWithoutEvents)
{
    GraphFixture f(0);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Pause(), S_OK);
    auto* in = static_cast<CQUILTransformInputPin*>(f.effect->GetPin(0));
    TestSample s(24);
    s.sample->SetActualDataLength(24);
    // S_FALSE is a success code and E_FAIL an error, yet both must reach the caller unchanged.
    // EC_ERRORABORT is expected for the effect's own transform failures, not for a result the sink
    // returned.
    for (HRESULT downstream : {S_FALSE, E_FAIL}) {
        f.sinkResult = downstream;
        EXPECT_EQ(in->Receive(s.sample), downstream);
    }
    EXPECT_TRUE(f.EventsWith(EC_ERRORABORT).empty());
}

TEST(Streaming, NonMediaSamplePassesUnprocessed)
{
    GraphFixture f(0);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Pause(), S_OK);
    auto* in = static_cast<CQUILTransformInputPin*>(f.effect->GetPin(0));
    TestSample s(24, 9);
    AM_SAMPLE2_PROPERTIES p{};
    p.lActual = 24;
    // A stream id other than the media stream's marks the sample as control data, which the effect
    // must forward without transforming.
    p.dwStreamId = AM_STREAM_CONTROL;
    ASSERT_EQ(s.sample->SetProperties(sizeof p, reinterpret_cast<const BYTE*>(&p)), S_OK);
    EXPECT_EQ(in->Receive(s.sample), S_OK);
    EXPECT_EQ(f.effect->transforms, 0);
    ASSERT_EQ(f.Count(), 1u);
    // An inverted 9 would be 246, so receiving 9 shows that the bytes were copied as they were.
    EXPECT_EQ(f.received[0].bytes, std::vector<BYTE>(24, 9));
}

TEST(Streaming, TimesSplicePointAndMediaTimesCarryOver)
{
    GraphFixture f(0);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Pause(), S_OK);
    auto* in = static_cast<CQUILTransformInputPin*>(f.effect->GetPin(0));
    struct Case {
        bool sync;
        // The second case follows the first through the same graph, so it also shows that an
        // output sample does not keep the sync flag or media times of an earlier one.
        bool media;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        TestSample s(24);
        s.sample->SetActualDataLength(24);
        REFERENCE_TIME start = 1234, stop = 5678;
        LONGLONG ms = 42, me = 43;
        s.sample->SetTime(&start, &stop);
        s.sample->SetSyncPoint(c.sync);
        if (c.media) s.sample->SetMediaTime(&ms, &me);
        ASSERT_EQ(in->Receive(s.sample), S_OK);
        const Received& r = f.received.back();
        EXPECT_EQ(r.start, 1234);
        EXPECT_EQ(r.stop, 5678);
        EXPECT_EQ(r.sync, c.sync);
        // The sink's record holds -1 when a sample arrives without media times.
        EXPECT_EQ(r.mediaStart, c.media ? 42 : -1);
    }
}

TEST(Streaming, StopSucceedsWhenStopStreamingFailsAndTheStateStays)
{
    GraphFixture f(0);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Pause(), S_OK);
    f.effect->stopFails = true;
    EXPECT_EQ(f.effect->Stop(), S_OK);
    FILTER_STATE st;
    f.effect->GetState(0, &st);
    // Stop reports success, but the filter stays paused, so the call can be repeated; the state
    // changes once stopping the stream works.
    EXPECT_EQ(st, State_Paused);
    f.effect->stopFails = false;
    EXPECT_EQ(f.effect->Stop(), S_OK);
    f.effect->GetState(0, &st);
    EXPECT_EQ(st, State_Stopped);
}

// A graph that is only an IFilterGraph.
class CPlainGraph final : public IFilterGraph {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // Every other interface is refused, including the graph configuration one that the join
        // depends on.
        if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
            *ppv = this;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are constants and Release never deletes
    // it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
};

TEST(Streaming, JoiningAGraphWithoutGraphConfigFails)
{
    CPlainGraph plain;
    auto* effect = new CTestEffect;
    effect->AddRef();
    EXPECT_EQ(effect->JoinFilterGraph(&plain, u"x"), E_NOINTERFACE);
    FILTER_INFO info{};
    effect->QueryFilterInfo(&info);
    // A failed join must not leave the graph pointer behind, since the effect could then outlive
    // the graph it points to.
    EXPECT_EQ(info.pGraph, nullptr);
    effect->Release();
}

TEST(Streaming, SeekingOnTheOutputPinIsUpstreamsAnswer)
{
    GraphFixture f(10);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    IMediaSeeking* seek = nullptr;
    ASSERT_EQ(f.effect->GetPin(1)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seek)), S_OK);
    IMediaSeeking* again = nullptr;
    ASSERT_EQ(f.effect->GetPin(1)->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&again)), S_OK);
    // Repeated queries must give the same seeking object, though each one adds a reference that
    // has to be released.
    EXPECT_EQ(seek, again);
    again->Release();
    LONGLONG d = 0;
    EXPECT_EQ(seek->GetDuration(&d), S_OK);
    EXPECT_EQ(d, 10 * GraphFixture::kFrame);
    EXPECT_EQ(seek->SetRate(2.0), E_INVALIDARG);
    EXPECT_EQ(seek->IsFormatSupported(&GUID_NULL), S_FALSE);
    // A seek to frame 7 makes the source stream frames 7..9 from segment time 0.
    LONGLONG pos = 7 * GraphFixture::kFrame;
    EXPECT_EQ(seek->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    seek->Release();
    ASSERT_EQ(f.graph->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(f.graph->WaitForCompletion(kWait, &code), S_OK);
    // Ten frames less the seven skipped leaves three. The first keeps its media number 7 while its
    // stream time starts again at 0.
    ASSERT_EQ(f.Count(), 3u);
    EXPECT_EQ(f.received[0].mediaStart, 7);
    EXPECT_EQ(f.received[0].start, 0);
}

TEST(Streaming, ReconnectRequestIsPerformedOnTheNextSample)
{
    GraphFixture f(0);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Run(), S_OK);
    ASSERT_EQ(f.effect->RequestOutputReconnect(), S_OK);
    auto* out = static_cast<CQUILDynamicOutputPin*>(f.effect->GetPin(1));
    // The request only marks the pin; the reconnection itself happens inside the next Receive,
    // before that sample is delivered.
    EXPECT_TRUE(out->ReconnectPending());
    auto* in = static_cast<CQUILTransformInputPin*>(f.effect->GetPin(0));
    TestSample s(24);
    s.sample->SetActualDataLength(24);
    EXPECT_EQ(in->Receive(s.sample), S_OK);
    EXPECT_FALSE(out->ReconnectPending());
    EXPECT_EQ(f.EventsWith(EC_QUALITY_CHANGE).size(), 1u);
    // The sample that triggers the reconnection is not lost, and below the sink must be running
    // again afterwards.
    EXPECT_EQ(f.Count(), 1u);
    EXPECT_TRUE(out->IsConnected());
    FILTER_STATE st;
    f.sink->GetState(0, &st);
    EXPECT_EQ(st, State_Running);
}
}  // namespace
