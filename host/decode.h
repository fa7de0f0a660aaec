// Input through FFmpeg: containers on files and pipes, images, image sequences.
#pragma once
#include <memory>

#include "host/media.h"
#include "host/video.h"

namespace kaleidos_host {

std::unique_ptr<VideoReader> OpenFfmpegReader(const InputOptions& options);
// The input's other streams and picture properties, or null for a reader
// without them (raw input).
SideStreams* SideStreamsOf(VideoReader* reader);

}  // namespace kaleidos_host
