// What the FFmpeg side of the command shares between reading and writing:
// owners of FFmpeg's objects, the properties of the input's pictures that
// the output keeps, the conversions to and from the filters' BGR24, and the
// side streams (audio, subtitles, data) an input hands to an output.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "host/errors.h"
#include "host/video.h"

namespace kaleidos_host {

struct FormatInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

FramePtr NewFrame();
PacketPtr NewPacket();
// A decoder or encoder context; throws when out of memory.
CodecPtr NewCodec(const AVCodec* codec);
// FFmpeg's own words for an error code.
std::string AvError(int code);

// Counts the errors FFmpeg reports for `context` (an input's demuxer) from
// now on; FFmpeg prints nothing itself.
void WatchErrors(const void* context);
int WatchedErrors();

// The properties of the input's pictures that survive the trip through BGR24
// and are tagged on the output.
struct PictureTraits {
    AVPixelFormat pixelFormat = AV_PIX_FMT_BGR24;  // as decoded
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
    AVRational sampleAspect{0, 1};
    std::vector<uint8_t> displayMatrix;  // rotation and flips, 9 x int32 when present
};

// Whether samples of this format are full range: the JPEG formats always are.
bool IsFullRange(AVPixelFormat format, AVColorRange range);

// A converter between a picture format and the filters' bottom-up BGR24 that
// uses the given matrix and range on the YUV side. Throws `failure` when
// swscale cannot convert.
SwsPtr BgrConverter(bool toBgr, AVPixelFormat other, int width, int height, AVColorSpace matrix, bool fullRange,
                    const HostError& failure);
// Bottom-up BGR24 frame rows as swscale planes: the last row first, a negative stride.
void BgrPlanes(const uint8_t* frame, int width, int height, uint8_t* planes[4], int strides[4]);

// The input's streams other than the processed video, handed to the output.
class SideStreams {
public:
    virtual ~SideStreams() = default;
    virtual const AVFormatContext* Context() const = 0;
    virtual int VideoIndex() const = 0;
    virtual const PictureTraits& Traits() const = 0;
    // The input time, in AV_TIME_BASE units, that becomes time 0 of the output.
    virtual int64_t Origin() const = 0;
    // Which streams the output takes; set before the first frame is read.
    virtual void Forward(const std::vector<int>& streams) = 0;
    // The next packet of a forwarded stream met while reading the video, with
    // its times moved to the output's origin; false when none waits. Any thread.
    virtual bool NextPacket(AVPacket* packet) = 0;
    // After the video, which ended at `videoEnd` (output time, AV_TIME_BASE
    // units): hands over the forwarded packets still to come. An input read
    // to its end gives all of them; one cut short (--frames, -t) those that
    // start before the video ended, reading on until each stream reaches it.
    virtual void ReadRest(int64_t videoEnd, const std::function<void(AVPacket*)>& take) = 0;
};

}  // namespace kaleidos_host
