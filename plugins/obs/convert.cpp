/*
 * Carries a YUV frame into a BGR24 picture and back with libswscale. RouteOf sorts the formats,
 * and those it calls Convert go to FrameConverter. There ToPicture has Prepare keep or rebuild two
 * scaler contexts and one picture buffer, Picture exposes that buffer for editing in place, and
 * FromPicture writes it into the frame's planes. The three calls belong in that order for each
 * frame, because the contexts and the buffer describe the last frame prepared.
 */
#include "plugins/obs/convert.h"

#include <cmath>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace kaleidos::obs {
namespace {

// The swscale format of a YUV frame's colour planes (an alpha plane, if the
// format has one, is left out and so left alone).
AVPixelFormat SwsFormat(video_format format)
{
    switch (format) {
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I40A: return AV_PIX_FMT_YUV420P;
    case VIDEO_FORMAT_NV12: return AV_PIX_FMT_NV12;
    case VIDEO_FORMAT_YVYU: return AV_PIX_FMT_YVYU422;
    case VIDEO_FORMAT_YUY2: return AV_PIX_FMT_YUYV422;
    case VIDEO_FORMAT_UYVY: return AV_PIX_FMT_UYVY422;
    case VIDEO_FORMAT_I444:
    case VIDEO_FORMAT_YUVA: return AV_PIX_FMT_YUV444P;
    case VIDEO_FORMAT_I422:
    case VIDEO_FORMAT_I42A: return AV_PIX_FMT_YUV422P;
    case VIDEO_FORMAT_I010: return AV_PIX_FMT_YUV420P10LE;
    case VIDEO_FORMAT_P010: return AV_PIX_FMT_P010LE;
    case VIDEO_FORMAT_I210: return AV_PIX_FMT_YUV422P10LE;
    // AV_PIX_FMT_NONE doubles as the answer "not convertible": RouteOf turns it into Unknown and
    // Prepare refuses the frame.
    default: return AV_PIX_FMT_NONE;
    }
}

bool SameMatrix(const float* a, const float* b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f) return false;
    return true;
}

}  // namespace

FrameRoute RouteOf(video_format format)
{
    switch (format) {
    case VIDEO_FORMAT_RGBA:
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
    case VIDEO_FORMAT_BGR3: return FrameRoute::Direct;
    case VIDEO_FORMAT_Y800: return FrameRoute::PassGray;
    // Asking SwsFormat keeps a single list of convertible formats, so a case added there is routed
    // to Convert without a change here.
    default: return SwsFormat(format) == AV_PIX_FMT_NONE ? FrameRoute::Unknown : FrameRoute::Convert;
    }
}

PixelFormat DirectFormat(video_format format)
{
    switch (format) {
    case VIDEO_FORMAT_RGBA: return PixelFormat::RGBA32;
    case VIDEO_FORMAT_BGRA: return PixelFormat::BGRA32;
    case VIDEO_FORMAT_BGRX: return PixelFormat::BGRx32;
    // BGR3 is the one Direct format left for this branch, so call this only after RouteOf has
    // answered Direct.
    default: return PixelFormat::BGR24;
    }
}

int ColorspaceOf(const obs_source_frame& frame)
{
    // The range has to match the frame's, because full and partial range give different matrices
    // for the same colour space.
    const video_range_type range = frame.full_range ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL;
    struct Candidate {
        video_colorspace obs;
        int sws;
    } candidates[] = {{VIDEO_CS_709, SWS_CS_ITU709}, {VIDEO_CS_601, SWS_CS_ITU601}, {VIDEO_CS_2100_PQ, SWS_CS_BT2020}};
    for (const Candidate& c : candidates) {
        float matrix[16], lo[3], hi[3];
        if (video_format_get_parameters_for_format(c.obs, range, frame.format, matrix, lo, hi) &&
            SameMatrix(matrix, frame.color_matrix))
            return c.sws;
    }
    return SWS_CS_ITU601;  // what OBS assumes for an untagged source
}

FrameConverter::~FrameConverter() { Release(); }

void FrameConverter::Release()
{
    sws_freeContext(m_toRgb);
    sws_freeContext(m_fromRgb);
    m_toRgb = m_fromRgb = nullptr;
}

bool FrameConverter::Prepare(const obs_source_frame& frame)
{
    const int colorspace = ColorspaceOf(frame);
    // Everything the contexts and the buffer depend on is compared here. A null m_toRgb, as after
    // Release, forces a rebuild even when the rest matches.
    if (m_toRgb && frame.width == m_width && frame.height == m_height && frame.format == m_format &&
        colorspace == m_colorspace && frame.full_range == m_fullRange)
        return true;
    Release();
    const AVPixelFormat yuv = SwsFormat(frame.format);
    // The size limit also keeps the int arithmetic below in range: 16384 pixels make a row of
    // 49152 bytes.
    if (yuv == AV_PIX_FMT_NONE || frame.width == 0 || frame.height == 0 || frame.width > 16384 ||
        frame.height > 16384)
        return false;
    const int w = int(frame.width), h = int(frame.height);
    // Full chroma interpolation both ways keeps the round trip close to lossless.
    const int flags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP;
    m_toRgb = sws_getContext(w, h, yuv, w, h, AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr);
    m_fromRgb = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, yuv, flags, nullptr, nullptr, nullptr);
    if (!m_toRgb || !m_fromRgb) {
        Release();
        return false;
    }
    const int* coefficients = sws_getCoefficients(colorspace);
    const int yuvRange = frame.full_range ? 1 : 0;
    // The RGB side is full range (1) in both directions, while the YUV side follows the frame. The
    // values 0, 1 << 16 and 1 << 16 are neutral brightness, contrast and saturation in 16.16 fixed
    // point.
    sws_setColorspaceDetails(m_toRgb, coefficients, yuvRange, coefficients, 1, 0, 1 << 16, 1 << 16);
    sws_setColorspaceDetails(m_fromRgb, coefficients, 1, coefficients, yuvRange, 0, 1 << 16, 1 << 16);
    // Rows are rounded up to a multiple of 32 bytes: a width of 100 needs 300 bytes and gets (300
    // + 31) & ~31 = 320.
    m_stride = (w * 3 + 31) & ~31;
    try {
        m_picture.assign(size_t(m_stride) * size_t(h), 0);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    // The key is stored only after everything has succeeded; each failure above leaves the
    // contexts null, so the next frame tries again.
    m_width = frame.width;
    m_height = frame.height;
    m_format = frame.format;
    m_colorspace = colorspace;
    m_fullRange = frame.full_range;
    return true;
}

bool FrameConverter::ToPicture(const obs_source_frame& frame)
{
    if (!Prepare(frame)) return false;
    const uint8_t* src[4] = {frame.data[0], frame.data[1], frame.data[2], nullptr};
    const int srcStride[4] = {int(frame.linesize[0]), int(frame.linesize[1]), int(frame.linesize[2]), 0};
    uint8_t* dst[4] = {m_picture.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {m_stride, 0, 0, 0};
    // sws_scale returns the number of rows written, so anything but the full height is a failure.
    return sws_scale(m_toRgb, src, srcStride, 0, int(m_height), dst, dstStride) == int(m_height);
}

bool FrameConverter::FromPicture(obs_source_frame& frame)
{
    // Without a successful ToPicture there is no context, and a frame of another size would not
    // fit the picture.
    if (!m_fromRgb || frame.width != m_width || frame.height != m_height) return false;
    const uint8_t* src[4] = {m_picture.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {m_stride, 0, 0, 0};
    uint8_t* dst[4] = {frame.data[0], frame.data[1], frame.data[2], nullptr};
    const int dstStride[4] = {int(frame.linesize[0]), int(frame.linesize[1]), int(frame.linesize[2]), 0};
    return sws_scale(m_fromRgb, src, srcStride, 0, int(m_height), dst, dstStride) == int(m_height);
}

MutableFrameView FrameConverter::Picture()
{
    // The view points into m_picture, so it holds only until the next Prepare that resizes the
    // buffer or the converter's end.
    return {m_picture.data(), int32_t(m_width), int32_t(m_height), m_stride, PixelFormat::BGR24, false};
}

}  // namespace kaleidos::obs
