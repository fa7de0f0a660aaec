/*
 * Makes the test pictures, runs them through an effect in two ways and reads stored settings back.
 * Pattern draws into a Blank picture; RunGraph sends pictures through a filter graph and RunCalls
 * through the effect's own process call. Both use ModuleStride's layout and a step of 400000
 * between frames, so their results can be compared picture by picture. StoredValue and
 * StoredKeyExists look under the current user's registry root.
 */
#include "sdk_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/media/graph.h"
#include "platform/media/sink.h"
#include "platform/media/source.h"
#include "platform/win32/registry.h"
#include "tests/support/fresh_registry.h"

namespace sdk_test {

namespace {
// Initialised before main, so the environment is registered by the time the tests run. GoogleTest
// takes ownership of it, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new test_support::FreshRegistry("kaleidos-sdk"));
}  // namespace

// Rounds the 3 bytes per pixel up to a multiple of 4: width 5 needs 15 bytes and gives (120 + 31)
// >> 3 = 18, masked to 16. The 64-bit arithmetic keeps width * 24 from overflowing.
ptrdiff_t ModuleStride(int32_t width) { return ((int64_t{width} * 24 + 31) >> 3) & ~int64_t{3}; }

Picture Blank(int32_t width, int32_t height)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.stride = ModuleStride(width);
    p.bytes.assign(static_cast<size_t>(p.stride * height), 0);
    return p;
}

Picture Pattern(int32_t width, int32_t height, int index)
{
    Picture p = Blank(width, height);
    // The seed depends only on the index, so the same arguments give the same picture each time.
    // Unsigned arithmetic lets the generator wrap.
    uint32_t noise = 12345u + static_cast<uint32_t>(index) * 7919u;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up: with a height of 48, y = 0 is written to stored row 47.
        uint8_t* row = p.bytes.data() + (height - 1 - y) * p.stride;
        for (int32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Bars are 7 pixels wide and move 3 pixels to the left with each index.
            const bool bar = ((x + index * 3) / 7) % 2 == 0;
            // The max keeps a picture one pixel wide from dividing by zero.
            row[x * 3 + 0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            // The top four bits add 0 to 15, so the sum is at most 215 and fits a byte.
            row[x * 3 + 2] = static_cast<uint8_t>((bar ? 200 : 40) + (noise >> 28));
        }
    }
    return p;
}

std::vector<Picture> RunGraph(kaleidos::Effect& effect, const std::vector<Picture>& frames)
{
    std::vector<Picture> out;
    if (frames.empty()) return out;
    const int32_t w = frames[0].width, h = frames[0].height;
    // This size is used for every copy below, so all frames must have the dimensions of the first.
    const size_t bytes = frames[0].bytes.size();

    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // In units of 100 nanoseconds: 40 ms a frame, or 25 frames a second.
    vih->AvgTimePerFrame = 400000;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = w;
    // A positive height means bottom-up rows, as Picture stores them.
    vih->bmiHeader.biHeight = h;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    vih->bmiHeader.biCompression = BI_RGB;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
    vih->rcSource = RECT{0, 0, w, h};
    vih->rcTarget = RECT{0, 0, w, h};
    mt.SetSampleSize(static_cast<ULONG>(bytes));

    std::mutex mutex;
    CFilterGraph* graph = nullptr;
    EXPECT_TRUE(SUCCEEDED(CFilterGraph::Create(&graph)));
    auto* source = new CPushSource(mt, 400000, static_cast<LONGLONG>(frames.size()), [&](LONGLONG i, IMediaSample* s) {
        BYTE* p = nullptr;
        // Refuses a buffer that is too small before the copy could run past its end.
        if (s->GetSize() < static_cast<LONG>(bytes)) return E_FAIL;
        s->GetPointer(&p);
        std::memcpy(p, frames[static_cast<size_t>(i)].bytes.data(), bytes);
        return s->SetActualDataLength(static_cast<LONG>(bytes));
    });
    auto* sink = new CSampleSink([&](IMediaSample* s) {
        BYTE* p = nullptr;
        s->GetPointer(&p);
        Picture r = Blank(w, h);
        // A longer sample is cut to the picture's size; a shorter one leaves the zeros from Blank
        // in place.
        std::memcpy(r.bytes.data(), p, std::min(bytes, static_cast<size_t>(s->GetActualDataLength())));
        std::lock_guard<std::mutex> g(mutex);
        out.push_back(std::move(r));
        return S_OK;
    });
    IBaseFilter* filter = nullptr;
    static_cast<IUnknown*>(effect.unknown())->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    EXPECT_NE(filter, nullptr);
    graph->AddFilter(source, u"source");
    graph->AddFilter(filter, u"effect");
    graph->AddFilter(sink, u"sink");
    IPin* in = nullptr;
    IPin* outPin = nullptr;
    // FindPin returns pins with a reference, which is dropped once both connections are made.
    filter->FindPin(u"In", &in);
    filter->FindPin(u"Out", &outPin);
    EXPECT_TRUE(SUCCEEDED(graph->Connect(source->GetPin(0), in)));
    EXPECT_TRUE(SUCCEEDED(graph->Connect(outPin, sink->GetPin(0))));
    in->Release();
    outPin->Release();
    EXPECT_TRUE(SUCCEEDED(graph->Run()));
    GraphEvent done{};
    // Other events are passed over. A failed wait ends the loop too, and the check after it tells
    // a finished stream from the other endings.
    while (SUCCEEDED(graph->GetEvent(&done, 10000)))
        if (done.code == EC_COMPLETE || done.code == EC_ERRORABORT) break;
    EXPECT_EQ(done.code, EC_COMPLETE);
    // The callbacks use this function's locals by reference, so streaming must end before they go
    // out of scope.
    graph->Stop();
    graph->Release();
    filter->Release();
    return out;
}

std::vector<Picture> RunCalls(kaleidos::Effect& effect, const std::vector<Picture>& frames)
{
    std::vector<Picture> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each output takes its own frame's size, so unlike RunGraph this accepts frames of
        // different sizes.
        Picture r = Blank(frames[i].width, frames[i].height);
        effect.process(frames[i].View(),
                       {r.bytes.data(), r.width, r.height, r.stride, kaleidos::PixelFormat::BGR24, true},
                       static_cast<int64_t>(i) * 400000);
        out.push_back(std::move(r));
    }
    return out;
}

std::string StoredValue(const std::string& key, const std::string& name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<none>";
    char buffer[256] = {};
    // Holding back one byte keeps the last zero of the buffer, so the text is terminated even when
    // the stored value is not.
    DWORD size = sizeof buffer - 1, type = 0;
    const LONG rc = RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "<none>";
}

bool StoredKeyExists(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

}  // namespace sdk_test
