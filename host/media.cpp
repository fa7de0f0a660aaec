/*
 * Shared helpers between the command and FFmpeg: owning allocation, error text and error counting,
 * BGR24 frame layout, colour conversion, and the parsing of times. Failures surface as HostError,
 * which main turns into a message and an exit code. The log callback is installed during static
 * initialization and shares two atomics with WatchErrors and WatchedErrors. BgrConverter and
 * BgrPlanes belong together: one sets up the conversion, the other describes the bottom-up frame
 * to it.
 */
#include "host/media.h"

#include <atomic>
#include <cstdarg>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include "frame/mediatypes.h"

namespace kaleidos_host {

int FrameStride(int width) { return static_cast<int>(Stride(width, 24)); }
// Both factors are widened before multiplying, so a large frame doesn't overflow int.
size_t FrameBytes(int width, int height) { return static_cast<size_t>(FrameStride(width)) * static_cast<size_t>(height); }

namespace {
// Atomic because FFmpeg may log from its worker threads.
std::atomic<const void*> g_watched{nullptr};
std::atomic<int> g_watchedErrors{0};

// The command reports failures in its own one-line messages: FFmpeg's own
// print nothing, but the errors of the watched demuxer are counted (a cut
// file is "partial" only in its log).
void CountErrors(void* context, int level, const char*, va_list)
{
    // Lower levels are more severe, so fatal errors count too. Without the null test, messages
    // that carry no context would match while nothing is watched.
    if (level <= AV_LOG_ERROR && context && context == g_watched.load(std::memory_order_relaxed))
        g_watchedErrors.fetch_add(1, std::memory_order_relaxed);
}

const bool kQuietLibraries = [] {
    av_log_set_callback(&CountErrors);
    return true;
}();
}  // namespace

// Null stops the counting but also clears the count, so read WatchedErrors first. Zeroing before
// the switch keeps the reset from erasing an error of the new context.
void WatchErrors(const void* context)
{
    g_watchedErrors.store(0, std::memory_order_relaxed);
    g_watched.store(context, std::memory_order_relaxed);
}

int WatchedErrors() { return g_watchedErrors.load(std::memory_order_relaxed); }

// Only the frame structure is allocated; it has no picture buffers yet.
FramePtr NewFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f) throw HostError(kExitFailure, "out of memory");
    return f;
}

PacketPtr NewPacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p) throw HostError(kExitFailure, "out of memory");
    return p;
}

CodecPtr NewCodec(const AVCodec* codec)
{
    CodecPtr c(avcodec_alloc_context3(codec));
    if (!c) throw HostError(kExitFailure, "out of memory");
    return c;
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// An unspecified range counts as limited: plain YUV420P is full range only when tagged JPEG, while
// the YUVJ formats and RGB are full whatever the tag says.
bool IsFullRange(AVPixelFormat format, AVColorRange range)
{
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return true;
        default: break;
    }
    // The descriptor is null for an unknown format, which leaves the decision to the range tag.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d && (d->flags & AV_PIX_FMT_FLAG_RGB)) return true;
    return range == AVCOL_RANGE_JPEG;
}

SwsPtr BgrConverter(bool toBgr, AVPixelFormat other, int width, int height, AVColorSpace matrix, bool fullRange,
                    const HostError& failure)
{
    SwsPtr s(sws_alloc_context());
    if (!s) throw HostError(kExitFailure, "out of memory");
    SwsContext* c = s.get();
    // Options take effect only if set before sws_init_context. Both sides have the same size, so
    // only the pixel format changes.
    av_opt_set_int(c, "srcw", width, 0);
    av_opt_set_int(c, "srch", height, 0);
    av_opt_set_int(c, "dstw", width, 0);
    av_opt_set_int(c, "dsth", height, 0);
    av_opt_set_int(c, "src_format", toBgr ? other : AV_PIX_FMT_BGR24, 0);
    av_opt_set_int(c, "dst_format", toBgr ? AV_PIX_FMT_BGR24 : other, 0);
    av_opt_set_int(c, "sws_flags", SWS_BICUBIC, 0);
    // The way back to the encoder's format goes through swscale's frame
    // interface in slices, as FFmpeg's own scale filter does.
    av_opt_set_int(c, "threads", toBgr ? 1 : 0, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) throw failure;
    // The matrix the input was made with, not swscale's guess; the RGB side
    // ignores its table.
    const int* coefficients = sws_getCoefficients(matrix);
    // The BGR side is always full range; fullRange describes the other side, whichever direction
    // is converted.
    const int srcRange = toBgr ? fullRange : 1;
    const int dstRange = toBgr ? 1 : fullRange;
    // Brightness 0, and contrast and saturation at 1.0 in 16.16 fixed point, leave the picture
    // unadjusted.
    sws_setColorspaceDetails(c, coefficients, srcRange, coefficients, dstRange, 0, 1 << 16, 1 << 16);
    return s;
}

void BgrPlanes(const uint8_t* frame, int width, int height, uint8_t* planes[4], int strides[4])
{
    const int stride = FrameStride(width);
    // Points at the last row in memory, which is the top of the picture, and walks backwards. With
    // stride 1920 and height 480 it starts at byte 919680. The height must be at least 1.
    planes[0] = const_cast<uint8_t*>(frame) + static_cast<size_t>(stride) * static_cast<size_t>(height - 1);
    planes[1] = planes[2] = planes[3] = nullptr;
    strides[0] = -stride;
    strides[1] = strides[2] = strides[3] = 0;
}

int64_t ParseTime(const std::string& text, const std::string& option)
{
    int64_t us = 0;
    // FFmpeg accepts a leading minus in durations, so it is refused here, "-0" included. "90"
    // yields 90000000 microseconds.
    if (text.empty() || text[0] == '-' || av_parse_time(&us, text.c_str(), 1) < 0 || us < 0)
        throw HostError(kExitUsage, option + ": \"" + text + "\" is not a time (seconds, or HH:MM:SS.mmm)");
    return us;
}

std::string VersionText()
{
    // FFmpeg packs major, minor and micro into one integer: 0x3D0364 prints as 61.3.100.
    auto version = [](const char* name, unsigned v) {
        return std::string(name) + " " + std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xFF) + "." +
               std::to_string(v & 0xFF);
    };
    return std::string("kaleidos ") + KALEIDOS_VERSION + "\n" + version("libavformat", avformat_version()) + ", " +
           version("libavcodec", avcodec_version()) + ", " + version("libswscale", swscale_version()) + ", " +
           version("libswresample", swresample_version()) + "\n";
}

}  // namespace kaleidos_host
