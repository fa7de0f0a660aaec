// Raw BGR24 input and output (top-down packed rows), for pipes and .bgr/.raw files.
#pragma once
#include <memory>

#include "host/video.h"

namespace kaleidos_host {

// Needs --size; -ss and -t count in frames of --rate.
std::unique_ptr<VideoReader> OpenRawReader(const InputOptions& options);
std::unique_ptr<VideoWriter> OpenRawWriter(const OutputOptions& options, const FrameFormat& format);

}  // namespace kaleidos_host
