/*
 * Decides between raw BGR24 and FFmpeg for reading and writing, then hands the work to the chosen
 * reader or writer. A given format settles the choice; without one the path decides, helped on
 * input by the raw size. OpenWriter and OutputFrameLimit share one test, so the limit fits the
 * writer that gets opened.
 */
#include "host/video.h"

#include <cctype>

#include "host/decode.h"
#include "host/encode.h"
#include "host/rawvideo.h"

namespace kaleidos_host {

namespace {
// Only the path is lowercased, so `suffix` must be lowercase already: "CLIP.BGR" ends with ".bgr".
bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}
bool IsRawFile(const std::string& path) { return EndsWith(path, ".bgr") || EndsWith(path, ".raw"); }
}  // namespace

std::unique_ptr<VideoReader> OpenReader(const InputOptions& options)
{
    // On a pipe, raw BGR24 only when asked for: anything else is probed.
    const bool raw = options.format == "rawvideo" || (options.format.empty() && IsRawFile(options.path)) ||
                     (options.format.empty() && options.path == "-" && options.rawWidth > 0);
    if (raw) return OpenRawReader(options);
    return OpenFfmpegReader(options);
}

namespace {
// Unlike input, "-" without a format is raw at once, with no size needed.
bool IsRawOutput(const OutputOptions& options)
{
    return options.format == "rawvideo" || (options.format.empty() && (options.path == "-" || IsRawFile(options.path)));
}
}  // namespace

int64_t OutputFrameLimit(const OutputOptions& options) { return IsRawOutput(options) ? -1 : ImageFrameLimit(options); }

std::unique_ptr<VideoWriter> OpenWriter(const OutputOptions& options, const FrameFormat& format, VideoReader* source)
{
    if (IsRawOutput(options)) return OpenRawWriter(options, format);
    return OpenFfmpegWriter(options, format, source);
}

std::unique_ptr<VideoWriter> OpenWriter(const std::string& path, const FrameFormat& format)
{
    OutputOptions o;
    o.path = path;
    o.overwrite = true;
    o.quiet = true;
    return OpenWriter(o, format, nullptr);
}

void WritePng(const std::string& path, const uint8_t* frame, int width, int height)
{
    FrameFormat f;
    f.width = width;
    f.height = height;
    f.rate = Rational{1, 1};
    f.timeBase = Rational{1, 1};
    std::unique_ptr<VideoWriter> writer = OpenWriter(path, f);
    writer->Write(frame, 0);
    writer->Finish();
    // An exception from Write or Finish skips this, so a failed picture never takes the name
    // `path`.
    writer->Commit();
}

}  // namespace kaleidos_host
