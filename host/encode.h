// Output through FFmpeg: containers, single images and image sequences.
#pragma once
#include <memory>

#include "host/video.h"

namespace kaleidos_host {

// 1 when the output is a single image, else -1.
int64_t ImageFrameLimit(const OutputOptions& options);
std::unique_ptr<VideoWriter> OpenFfmpegWriter(const OutputOptions& options, const FrameFormat& format, VideoReader* source);

}  // namespace kaleidos_host
