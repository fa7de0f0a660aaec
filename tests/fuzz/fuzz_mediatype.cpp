// Media types offered to a filter's input, through the connection to one
// Transform of a frame of the size the type gives.
#include "frame/mediatypes.h"
#include "frame/test_effect.h"
#include "fuzz_support.h"

namespace {
GUID Guid(FuzzInput& in, std::initializer_list<const GUID*> likely)
{
    const uint8_t pick = in.Byte();
    if (pick < likely.size() * 40) return **(likely.begin() + pick % likely.size());
    GUID g{};
    const std::vector<uint8_t> raw = in.Bytes(sizeof g);
    std::memcpy(&g, raw.data(), sizeof g);
    return g;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t which = in.Byte();
    CMediaType mt;
    mt.majortype = Guid(in, {&MEDIATYPE_Video});
    mt.subtype = Guid(in, {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB8, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_RGB565});
    mt.formattype = Guid(in, {&FORMAT_VideoInfo, &FORMAT_VideoInfo2});
    mt.bFixedSizeSamples = in.Byte() & 1;
    mt.lSampleSize = in.Word();
    const std::vector<uint8_t> format = in.Bytes(in.Below(1200));
    if (!format.empty()) mt.SetFormat(format.data(), static_cast<ULONG>(format.size()));

    CQEFXCommon* filter = NewEffectFilter(which);
    if (!filter) return 0;
    filter->CheckInputType(&mt);
    CUpstreamPin upstream;
    if (filter->GetPin(0)->ReceiveConnection(&upstream, &mt) == S_OK) {
        LONG bytes = 0;
        // Streams of frames that hold pixels and fit in memory: per-stream
        // tables follow the frame's rows, whatever its width.
        const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&mt);
        if (bih && FrameLayout(bih->biWidth, bih->biHeight, bih->biBitCount, nullptr, &bytes) && bytes > 0 &&
            bytes <= (1 << 20) && bih->biHeight >= -(1 << 16) && bih->biHeight <= (1 << 16)) {
            // The whole frame, then one byte short of it.
            for (LONG length : {bytes, bytes - 1}) {
                if (length < 0) continue;
                TestSample input(static_cast<size_t>(length) + 1), output(static_cast<size_t>(length) + 1);
                input.sample->SetActualDataLength(length);
                std::vector<uint8_t> pixels = in.Bytes(static_cast<size_t>(length));
                input.Fill(pixels);
                filter->StartStreaming();
                filter->Transform(input.sample, output.sample);
                filter->StopStreaming();
            }
        }
        filter->GetPin(0)->Disconnect();
    }
    InterfaceOf<IQMMCommon>(filter, IID_IQMMCommon)->LoadSettings();
    ReleaseFilter(filter);
    return 0;
}
