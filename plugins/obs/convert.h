// OBS frames to the picture an effect works on, and back. Packed RGB frames
// are handed over as they are (alpha carried through); YUV frames go through
// BGR24 with libswscale in the frame's own colour space and range, and the
// converted picture is written back into the frame's planes.
#pragma once
#include <cstdint>
#include <vector>

#include <obs/obs.h>

#include <kaleidos/host.h>

struct SwsContext;

namespace kaleidos::obs {

enum class FrameRoute {
    Direct,    // the frame's memory is an effect format already
    Convert,   // through BGR24
    PassGray,  // 8-bit gray: passed through, as the module does
    Unknown,   // a format this filter does not treat
};

FrameRoute RouteOf(video_format format);

// The host library's format for a Direct frame.
PixelFormat DirectFormat(video_format format);

// Converts YUV frames to BGR24 and back, keeping its converters and buffer
// for as long as the frames keep their size, format and colours.
class FrameConverter {
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Converts `frame` into the BGR24 picture; false (and the frame left
    // alone) when it cannot.
    bool ToPicture(const obs_source_frame& frame);
    // Writes the picture back into the frame's planes; their alpha plane, if
    // any, stays as it was.
    bool FromPicture(obs_source_frame& frame);

    MutableFrameView Picture();

private:
    bool Prepare(const obs_source_frame& frame);
    void Release();

    SwsContext* m_toRgb = nullptr;
    SwsContext* m_fromRgb = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    video_format m_format = VIDEO_FORMAT_NONE;
    int m_colorspace = -1;
    bool m_fullRange = false;
    std::vector<uint8_t> m_picture;
    int m_stride = 0;
};

// The swscale colour-space constant (SWS_CS_*) whose matrix OBS put on the
// frame, found by comparing it with libobs's own matrices.
int ColorspaceOf(const obs_source_frame& frame);

}  // namespace kaleidos::obs
