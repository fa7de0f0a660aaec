// What the studio plays: the built-in demo clip, a video file FFmpeg
// decodes, or a live input through FFmpeg's devices (a V4L2 camera), read
// with the command's video code. Frames are bottom-up BGR24 with rows padded to four
// bytes, as that code and the effects take them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/video.h"

namespace studio {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    const kaleidos_host::FrameFormat& format() const { return m_format; }
    // What the window's title and the status line call it.
    virtual std::string name() const = 0;
    // A live source has no end, no length and no earlier frames.
    virtual bool live() const { return false; }
    // The next frame (FrameBytes of the format) and its timestamp in the
    // format's time base; false at the end. Throws kaleidos_host::HostError.
    virtual bool read(uint8_t* frame, int64_t* pts) = 0;
    // The next read gives frame `index` (counted from 0). Throws HostError.
    virtual void seek(int64_t index) = 0;
    // An independent reader of the same pictures from the start, for an
    // export; null for a live source.
    virtual std::unique_ptr<FrameSource> reopen() const = 0;

protected:
    kaleidos_host::FrameFormat m_format;
};

std::unique_ptr<FrameSource> OpenClip();
// Throws HostError with the reader's own sentence.
std::unique_ptr<FrameSource> OpenVideo(const std::string& path);
// A live input: `name` read by FFmpeg's input format `format` ("v4l2" and
// /dev/video0 for a camera, "lavfi" and a filter graph for a generator).
std::unique_ptr<FrameSource> OpenDevice(const std::string& format, const std::string& name);
// The capture devices present (/dev/video0, ...).
std::vector<std::string> Cameras();

}  // namespace studio
