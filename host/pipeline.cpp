/*
 * Runs frames through one filter by building a graph of push source, effect and sink, then waits
 * on the calling thread for its end. The source callback has the producer fill each buffer and the
 * sink callback passes the result to the consumer. The sink reads the frame index from the
 * sample's media time and looks up the original timestamp in a map both callbacks share under a
 * mutex. Exceptions do not leave the callbacks: the first is parked in a slot and rethrown after
 * the graph has stopped.
 */
#include "host/pipeline.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "host/errors.h"
#include "platform/com/hresult.h"
#include "platform/media/graph.h"
#include "platform/media/mediatype.h"
#include "platform/media/sink.h"
#include "platform/media/source.h"
#include "platform/media/sync.h"

namespace kaleidos_host {

// The cast to unsigned matches the map's keys, since failure codes are negative as HRESULT. E_FAIL
// gives "E_FAIL (0x80004005)"; a code not in the table gives the hexadecimal number alone.
std::string ResultText(HRESULT hr)
{
    static const std::map<uint32_t, const char*> names = {
        {0x80004001u, "E_NOTIMPL"},           {0x80004002u, "E_NOINTERFACE"},
        {0x80004003u, "E_POINTER"},           {0x80004005u, "E_FAIL"},
        {0x8000FFFFu, "E_UNEXPECTED"},        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},        {0x80040200u, "VFW_E_INVALIDMEDIATYPE"},
        {0x80040217u, "VFW_E_CANNOT_CONNECT"}, {0x8004022Au, "VFW_E_TYPE_NOT_ACCEPTED"},
        {0x80040241u, "VFW_E_INVALID_MEDIA_TYPE"},
        {0x80070005u, "permission denied"},    {0x80070003u, "a directory on the path is missing"},
        {0x80070013u, "the file system is read-only"}, {0x80070070u, "the disk is full"},
        {0x800700DFu, "the file is too large"},
    };
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    auto it = names.find(static_cast<uint32_t>(hr));
    return it == names.end() ? std::string(code) : std::string(it->second) + " (" + code + ")";
}

namespace {

CMediaType Rgb24Type(const FrameFormat& f, REFERENCE_TIME frameTime)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = VIDEOINFOHEADER{};
    vih->AvgTimePerFrame = frameTime;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = f.width;
    vih->bmiHeader.biHeight = f.height;  // positive: bottom-up rows
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(FrameBytes(f.width, f.height));
    vih->rcSource = RECT{0, 0, f.width, f.height};
    vih->rcTarget = RECT{0, 0, f.width, f.height};
    mt.SetSampleSize(static_cast<ULONG>(FrameBytes(f.width, f.height)));
    return mt;
}

// The first failure of either end, kept for the main thread to report.
class FailureSlot {
public:
    void Set(HostError e)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Later errors are dropped, as they are often just consequences of the first.
        if (!m_error) m_error = std::move(e);
    }
    bool Failed()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_error.has_value();
    }
    void Rethrow()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_error) throw *m_error;
    }

private:
    std::mutex m_mutex;
    std::optional<HostError> m_error;
};

struct GraphOwner {
    CFilterGraph* graph = nullptr;
    ~GraphOwner()
    {
        if (graph) {
            graph->Stop();
            graph->Release();
        }
    }
};

}  // namespace

int64_t RunGraph(IBaseFilter* effect, const GraphRun& run, const FrameProducer& produce, const FrameConsumer& consume)
{
    const FrameFormat& f = run.format;
    if (f.width <= 0 || f.height <= 0) throw HostError(kExitInput, "the input has no frame size");
    const size_t bytes = FrameBytes(f.width, f.height);
    // In units of 100 ns, rounded down: 30000/1001 frames per second gives 10000000 * 1001 / 30000
    // = 333666.
    const auto frameTime = static_cast<REFERENCE_TIME>(10000000LL * f.rate.den / f.rate.num);
    // Frames of unknown count run until the producer ends them.
    constexpr LONGLONG kUnbounded = LONGLONG{1} << 40;
    // A limit of 0 stays 0 and asks for no frames; only a negative one means unbounded.
    const LONGLONG count = run.limit >= 0 ? run.limit : kUnbounded;

    FailureSlot failure;
    std::mutex ptsMutex;
    std::map<int64_t, int64_t> ptsOf;  // frame index -> its original timestamp
    int64_t delivered = 0;

    // Declared after the state the callbacks capture by reference, so it is destroyed first: on a
    // throw the graph is stopped before the mutexes and the map go away.
    GraphOwner owner;
    if (FAILED(CFilterGraph::Create(&owner.graph))) throw HostError(kExitFailure, "cannot create the filter graph");
    CFilterGraph* graph = owner.graph;

    // S_FALSE ends the stream, both when the producer has no more frames and when either end has
    // already failed. A thrown error is stored and becomes E_FAIL, so no exception unwinds through
    // the streaming code.
    auto* source = new CPushSource(Rgb24Type(f, frameTime), frameTime, count, [&](LONGLONG index, IMediaSample* s) -> HRESULT {
        if (failure.Failed()) return S_FALSE;
        try {
            BYTE* p = nullptr;
            // The producer writes a whole frame without knowing the buffer's size, so a smaller
            // buffer has to be turned down first.
            if (FAILED(s->GetPointer(&p)) || static_cast<size_t>(s->GetSize()) < bytes) return E_FAIL;
            int64_t pts = 0;
            if (!produce(index, p, &pts)) return S_FALSE;
            {
                std::lock_guard<std::mutex> g(ptsMutex);
                // Stored before the sample leaves this callback, because the sink looks the index
                // up when the frame arrives there.
                ptsOf[index] = pts;
            }
            return s->SetActualDataLength(static_cast<LONG>(bytes));
        } catch (const HostError& e) {
            failure.Set(e);
        } catch (const std::exception& e) {
            failure.Set(HostError(kExitFailure, e.what()));
        }
        return E_FAIL;
    });
    auto* sink = new CSampleSink([&](IMediaSample* s) -> HRESULT {
        if (failure.Failed()) return S_FALSE;
        try {
            BYTE* p = nullptr;
            s->GetPointer(&p);
            if (static_cast<size_t>(s->GetActualDataLength()) != bytes)
                throw HostError(kExitFailure, std::string("the ") + run.effectTitle + " filter delivered a frame of the wrong size");
            LONGLONG index = -1, indexEnd = -1;
            // The effect has to carry the media time from its input sample to its output sample;
            // without it the frame cannot be matched to a timestamp.
            if (s->GetMediaTime(&index, &indexEnd) != S_OK) throw HostError(kExitFailure, "a frame lost its position");
            int64_t pts = 0;
            {
                std::lock_guard<std::mutex> g(ptsMutex);
                auto it = ptsOf.find(index);
                if (it == ptsOf.end()) throw HostError(kExitFailure, "a frame lost its position");
                pts = it->second;
                // Erasing keeps the map down to the frames still under way. It also means that an
                // index delivered twice fails the lookup the second time.
                ptsOf.erase(it);
            }
            consume(index, p, pts);
            ++delivered;
            if (run.onFrame) run.onFrame(delivered);
            return S_OK;
        } catch (const HostError& e) {
            failure.Set(e);
        } catch (const std::exception& e) {
            failure.Set(HostError(kExitFailure, e.what()));
        }
        return E_FAIL;
    });
    graph->AddFilter(source, u"source");
    graph->AddFilter(effect, u"effect");
    graph->AddFilter(sink, u"sink");

    IPin* effectIn = nullptr;
    IPin* effectOut = nullptr;
    {
        IEnumPins* pins = nullptr;
        if (FAILED(effect->EnumPins(&pins)) || !pins) throw HostError(kExitModule, "the filter offers no pins");
        IPin* pin = nullptr;
        ULONG got = 0;
        while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
            PIN_DIRECTION dir{};
            pin->QueryDirection(&dir);
            // The first pin of each direction is kept with the reference Next gave; further ones
            // are released at once.
            IPin*& slot = dir == PINDIR_INPUT ? effectIn : effectOut;
            if (!slot) {
                slot = pin;
            } else {
                pin->Release();
            }
        }
        pins->Release();
    }
    // Attach takes over the references held by the raw pointers without adding to them, so they
    // are released on every way out, including the throws below.
    ComPtr<IPin> in = ComPtr<IPin>::Attach(effectIn), out = ComPtr<IPin>::Attach(effectOut);
    if (!in || !out) throw HostError(kExitModule, "the filter lacks an input or an output pin");

    // The input side connects first, so the effect knows its frame format before its output type
    // is negotiated. onConnected runs between the two connections.
    HRESULT hr = graph->Connect(source->OutputPin(), in.Get());
    if (FAILED(hr))
        throw HostError(kExitRefused, std::string("the ") + run.effectTitle + " filter refuses " + std::to_string(f.width) +
                                          "x" + std::to_string(f.height) + " RGB24 video: " + ResultText(hr));
    if (run.onConnected) run.onConnected();
    hr = graph->Connect(out.Get(), sink->InputPin());
    if (FAILED(hr))
        throw HostError(kExitRefused, std::string("the ") + run.effectTitle + " filter's output does not connect: " + ResultText(hr));

    hr = graph->Run();
    if (FAILED(hr)) throw HostError(kExitFailure, std::string("the graph does not run: ") + ResultText(hr));
    // The first error abort wins over the completion that follows it.
    GraphEvent done{};
    for (;;) {
        // Events other than the three endings are read and skipped. If GetEvent fails, the loop
        // ends without EC_COMPLETE and the run is reported as failed below.
        if (FAILED(graph->GetEvent(&done, INFINITE))) break;
        if (done.code == EC_COMPLETE || done.code == EC_ERRORABORT || done.code == EC_USERABORT) break;
    }
    // Stopped before the slot and the count are read, so that streaming is over by then. The
    // stored error is thrown ahead of the graph's own result because it says what went wrong,
    // where the event may carry just the E_FAIL a callback returned.
    graph->Stop();
    failure.Rethrow();
    if (done.code != EC_COMPLETE)
        throw HostError(kExitFailure, std::string("the ") + run.effectTitle +
                                          " filter failed: " + ResultText(static_cast<HRESULT>(done.param1)));
    return delivered;
}

}  // namespace kaleidos_host
