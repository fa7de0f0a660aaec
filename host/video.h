// Video in and out for the command: FFmpeg decoding of files and still
// images, raw BGR24 pipes and files, and encoding chosen by the output's
// extension. Frames inside the command are bottom-up BGR24 with rows padded
// to four bytes, as the filters take them.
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

bool IsRawName(const std::string& path);           // "-", *.bgr, *.raw

struct InputOptions {
    std::string path;
    int rawWidth = 0, rawHeight = 0;  // --size, required for raw input
    Rational rawRate{30, 1};          // --rate
};

class VideoReader {
public:
    virtual ~VideoReader() = default;
    const FrameFormat& Format() const { return m_format; }
    // Fills `frame` (FrameBytes of the format) with the next frame and its
    // timestamp in the format's time base. False at the end; throws on failure.
    virtual bool Read(uint8_t* frame, int64_t* pts) = 0;

protected:
    FrameFormat m_format;
};

std::unique_ptr<VideoReader> OpenReader(const InputOptions& options);

class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // One bottom-up frame of the writer's format with its timestamp.
    virtual void Write(const uint8_t* frame, int64_t pts) = 0;
    // Flushes the encoder and closes the file; then Commit renames it into place.
    virtual void Finish() = 0;
    // Moves the finished file to its name; without it the destructor removes it.
    virtual void Commit() = 0;
};

// Encoding picked by the extension of `path` (H.264 for .mp4/.mkv/.mov when
// the encoder exists), or raw BGR24 for "-", .bgr and .raw. The file is
// written under a temporary name beside `path` until Commit.
std::unique_ptr<VideoWriter> OpenWriter(const std::string& path, const FrameFormat& format);

// Writes one bottom-up frame as a PNG file (temporary name, then rename).
void WritePng(const std::string& path, const uint8_t* frame, int width, int height);

}  // namespace kaleidos_host
