// A real graph for streaming tests: push source -> effect -> sample sink.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "test_effect.h"
#include "video_fixtures.h"
#include "platform/media/graph.h"
#include "platform/media/sink.h"
#include "platform/media/source.h"

// The test effect with a failure switch and a failing StopStreaming switch.
class CFaultyEffect : public CTestEffect {
public:
    // The call is counted before the switch is tested, so failed calls are in the total. The
    // exchange clears the switch as it reads it, so arming it once fails one call and later frames
    // go through.
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override
    {
        ++transforms;
        if (failNext.exchange(false)) return failCode;
        return CTestEffect::Transform(in, out);
    }
    HRESULT StopStreaming() override { return stopFails ? E_FAIL : S_OK; }
    std::atomic<bool> failNext{false};
    std::atomic<int> transforms{0};
    // This is a plain field, so set it before failNext, whose atomic store then makes it visible
    // to the thread that runs Transform.
    HRESULT failCode = static_cast<HRESULT>(0x80041234u);
    bool stopFails = false;
};

struct Received {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0, stop = 0;
    LONGLONG mediaStart = -1, mediaStop = -1;
    bool sync = false;
};

class GraphFixture {
public:
    static constexpr LONG kW = 4, kH = 2, kBytes = 24;
    static constexpr REFERENCE_TIME kFrame = 400000;

    explicit GraphFixture(LONGLONG frames)
    {
        CFilterGraph::Create(&graph);
        type = MakeRgb24(kW, kH);
        type.SetSampleSize(kBytes);
        source = new CPushSource(type, kFrame, frames, [](LONGLONG i, IMediaSample* s) {
            BYTE* p = nullptr;
            if (s->GetSize() < kBytes) return E_FAIL;
            s->GetPointer(&p);
            // Byte b of frame i is i + b modulo 256, so the first byte tells frames apart for 256
            // frames: frame 3 holds 3 to 26.
            for (LONG b = 0; b < kBytes; ++b) p[b] = static_cast<BYTE>(i + b);
            return s->SetActualDataLength(kBytes);
        });
        // The callback holds this, so the fixture must outlive streaming. The bytes are copied out
        // of the sample before the lock is taken, which keeps the locked part short.
        sink = new CSampleSink([this](IMediaSample* s) {
            Received r;
            BYTE* p = nullptr;
            s->GetPointer(&p);
            r.bytes.assign(p, p + s->GetActualDataLength());
            s->GetTime(&r.start, &r.stop);
            s->GetMediaTime(&r.mediaStart, &r.mediaStop);
            r.sync = s->IsSyncPoint() == S_OK;
            std::lock_guard<std::mutex> g(mutex);
            received.push_back(r);
            return sinkResult.load();
        });
        effect = new CFaultyEffect;
        graph->AddFilter(source, u"source");
        graph->AddFilter(effect, u"effect");
        graph->AddFilter(sink, u"sink");
    }
    ~GraphFixture()
    {
        // Stopping comes first so that no sink callback is still running when received and mutex
        // are destroyed.
        graph->Stop();
        graph->Release();  // releases the filters as it removes them
    }
    HRESULT ConnectAll()
    {
        // The input side goes first, because the effect's output pin refuses types until its input
        // is connected.
        HRESULT hr = graph->Connect(source->GetPin(0), effect->GetPin(0));
        if (FAILED(hr)) return hr;
        return graph->Connect(effect->GetPin(1), sink->GetPin(0));
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(mutex);
        return received.size();
    }
    std::vector<GraphEvent> EventsWith(LONG code)
    {
        std::vector<GraphEvent> out;
        for (const GraphEvent& e : graph->Events())
            if (e.code == code) out.push_back(e);
        return out;
    }

    CFilterGraph* graph = nullptr;
    CMediaType type;
    // The graph owns the three filters, so these pointers must not be used once it is released.
    CPushSource* source;
    CSampleSink* sink;
    CFaultyEffect* effect;
    std::mutex mutex;
    std::vector<Received> received;
    std::atomic<HRESULT> sinkResult{S_OK};
};
