// The output's copies of the input's audio, subtitle and data streams:
// copied unchanged when the output's format takes them, audio and text
// subtitles converted to the format's own codec when it does not, dropped
// otherwise or when asked (-an, -sn). Each decision is said on stderr.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/media.h"

namespace kaleidos_host {

// Whether `format` can hold a stream of `codec`.
bool FormatTakes(const AVOutputFormat* format, AVCodecID codec);

class SideOutput {
public:
    // Plans every stream of `input` but its video, adds the output's streams
    // to `output` (before its header is written) and asks `input` to forward them.
    SideOutput(AVFormatContext* output, SideStreams& input, const OutputOptions& options, const std::string& name);
    ~SideOutput();
    SideOutput(const SideOutput&) = delete;
    SideOutput& operator=(const SideOutput&) = delete;

    // One packet of a forwarded stream, in the input's time base moved to the
    // output's origin: copied, or converted and written.
    void Take(AVPacket* packet);
    // The converters' last packets.
    void Flush();

    struct Stream;

private:
    std::vector<std::unique_ptr<Stream>> m_streams;  // by input stream index; null when dropped
};

}  // namespace kaleidos_host
