// Video in and out for the command: FFmpeg decoding of files, pipes, still
// images and image sequences, raw BGR24 pipes and files, and encoding chosen
// by the output's name or format, with the input's other streams carried
// along. Frames inside the command are bottom-up BGR24 with rows padded to
// four bytes, as the filters take them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace kaleidos_host {

// Frame rates and time bases as a fraction.
struct Rational {
    int num = 0;
    int den = 1;
};

struct FrameFormat {
    int width = 0;
    int height = 0;
    Rational rate{30, 1};       // nominal frames per second
    Rational timeBase{1, 30};   // unit of the frames' timestamps
    int64_t frameCount = -1;    // -1 when unknown (pipes, some containers)
};

int FrameStride(int width);                        // bytes per bottom-up row
size_t FrameBytes(int width, int height);          // stride x height

constexpr int64_t kNoTime = INT64_MIN;

struct InputOptions {
    std::string path;                 // "-" for standard input
    std::string format = {};          // -f before -i: a demuxer name, "rawvideo" for raw BGR24
    int rawWidth = 0, rawHeight = 0;  // --size: raw BGR24 input of this size
    Rational rate{0, 1};              // --rate: of raw input (30 when not given) and image sequences
    int64_t start = kNoTime;          // -ss, microseconds
    int64_t duration = kNoTime;       // -t, microseconds
    bool strict = false;              // a damaged input fails the run
};

class VideoReader {
public:
    virtual ~VideoReader() = default;
    const FrameFormat& Format() const { return m_format; }
    // Fills `frame` (FrameBytes of the format) with the next frame and its
    // timestamp in the format's time base, the first frame of the run at 0.
    // False at the end; throws on failure.
    virtual bool Read(uint8_t* frame, int64_t* pts) = 0;
    // After the last Read: what was wrong with the input, or "" when nothing.
    virtual std::string Damage() const { return ""; }

protected:
    FrameFormat m_format;
};

std::unique_ptr<VideoReader> OpenReader(const InputOptions& options);

struct OutputOptions {
    std::string path;          // "-" for standard output
    std::string format;        // -f after -i: a muxer name, "rawvideo" for raw BGR24
    std::string videoCodec;    // -c:v
    std::string pixelFormat;   // -pix_fmt
    std::string preset;        // -preset
    std::string crf;           // -crf
    std::string bitrate;       // -b:v
    std::string quality;       // -q:v
    bool noAudio = false;      // -an
    bool noSubtitles = false;  // -sn
    bool overwrite = false;    // -y
    bool quiet = false;        // no notes about streams and formats
};

class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // One bottom-up frame of the writer's format with its timestamp.
    virtual void Write(const uint8_t* frame, int64_t pts) = 0;
    // Flushes the encoder and closes the file; then Commit moves it into place.
    virtual void Finish() = 0;
    // Moves the finished file to its name; without it the destructor removes it.
    virtual void Commit() = 0;
};

// The output named by `options`: raw BGR24 for "-", .bgr, .raw and -f
// rawvideo, else encoded by FFmpeg as its name or -f says. `source`, when
// given, is the reader whose other streams and picture properties the output
// keeps. Nothing appears under the output's name before Commit.
std::unique_ptr<VideoWriter> OpenWriter(const OutputOptions& options, const FrameFormat& format,
                                        VideoReader* source);

// An output by its name alone, replacing a file there, without notes: for
// programs that asked their user already (a save dialog).
std::unique_ptr<VideoWriter> OpenWriter(const std::string& path, const FrameFormat& format);

// Writes one bottom-up frame as a PNG file.
void WritePng(const std::string& path, const uint8_t* frame, int width, int height);

// Seconds ("12.5") or [HH:]MM:SS[.m] as FFmpeg takes them, in microseconds,
// 0 or more, for `option` ("-ss"); a usage error in plain words otherwise.
int64_t ParseTime(const std::string& text, const std::string& option);

// The greatest number of frames the output holds: 1 for a single image
// (out.png, not out_%03d.png), else -1.
int64_t OutputFrameLimit(const OutputOptions& options);

// "kaleidos 1.0.0" with the versions of the FFmpeg libraries it runs on.
std::string VersionText();

}  // namespace kaleidos_host
