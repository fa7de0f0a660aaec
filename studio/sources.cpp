/*
 * Delivers frames from pictures drawn by the program, decoded files and live devices behind one
 * interface. ClipSource draws each frame from its index, while VideoSource wraps a reader and
 * replaces it to jump. Both keep the index of the next frame in m_next, which read advances and
 * seek sets. An empty demuxer name is what marks a VideoSource as a file.
 */
#include "studio/sources.h"

#include <algorithm>
#include <filesystem>

extern "C" {
#include <libavdevice/avdevice.h>
}

#include "host/clip.h"
#include "host/errors.h"

namespace studio {
namespace {

using kaleidos_host::FrameBytes;
using kaleidos_host::HostError;

class ClipSource final : public FrameSource {
public:
    ClipSource()
    {
        m_format.width = kaleidos_host::kClipWidth;
        m_format.height = kaleidos_host::kClipHeight;
        m_format.rate = {kaleidos_host::kClipRate, 1};
        // One tick of the time base is one frame, so read can hand out the frame index as the
        // timestamp.
        m_format.timeBase = {1, kaleidos_host::kClipRate};
        m_format.frameCount = kaleidos_host::kClipFrames;
    }
    std::string name() const override { return "demo clip"; }
    bool read(uint8_t* frame, int64_t* pts) override
    {
        if (m_next >= m_format.frameCount) return false;
        *pts = m_next;
        kaleidos_host::DrawClipFrame(m_next++, frame);
        return true;
    }
    void seek(int64_t index) override { m_next = index; }
    std::unique_ptr<FrameSource> reopen() const override { return std::make_unique<ClipSource>(); }

private:
    int64_t m_next = 0;
};

// A file, a device or a generator through the command's reader. A seek
// opens the file again from the frame's time, where the reader starts at
// the exact frame; a live input has no earlier frames and no end.
class VideoSource final : public FrameSource {
public:
    VideoSource(std::string path, std::string format) : m_path(std::move(path)), m_demuxer(std::move(format))
    {
        // The reader must exist before its format can be copied; starting from 0 needs no rate,
        // which is not known yet.
        open(0);
        m_format = m_reader->Format();
        if (live()) m_format.frameCount = -1;
    }
    std::string name() const override
    {
        return live() ? m_path : std::filesystem::path(m_path).filename().string();
    }
    bool live() const override { return !m_demuxer.empty(); }
    bool read(uint8_t* frame, int64_t* pts) override
    {
        if (!m_reader->Read(frame, pts)) return false;
        ++m_next;
        return true;
    }
    void seek(int64_t index) override
    {
        // Reading on in sequence costs nothing here: a seek to the frame that comes next keeps the
        // open reader.
        if (live() || index == m_next) return;
        open(index);
        // A file whose pictures change size on the way is read at its first size.
        const auto& f = m_reader->Format();
        // format() still describes the first opening, and a larger picture would not fit a frame
        // buffer of that size.
        if (f.width != m_format.width || f.height != m_format.height)
            throw HostError(kaleidos_host::kExitInput, m_path + " changes its picture size at frame " + std::to_string(index));
    }
    std::unique_ptr<FrameSource> reopen() const override
    {
        return live() ? nullptr : std::make_unique<VideoSource>(m_path, m_demuxer);
    }

private:
    void open(int64_t from)
    {
        kaleidos_host::InputOptions options;
        options.path = m_path;
        options.format = m_demuxer;
        const auto rate = m_format.rate;
        // Microseconds, multiplied before dividing to keep precision: frame 45 at 30000/1001 gives
        // 45 * 1000000 * 1001 / 30000 = 1501500.
        if (from > 0 && rate.num > 0 && rate.den > 0) options.start = from * 1'000'000 * rate.den / rate.num;
        m_reader = kaleidos_host::OpenReader(options);
        m_next = from;
    }
    std::string m_path;
    std::string m_demuxer;
    std::unique_ptr<kaleidos_host::VideoReader> m_reader;
    int64_t m_next = 0;
};

}  // namespace

std::unique_ptr<FrameSource> OpenClip() { return std::make_unique<ClipSource>(); }

std::unique_ptr<FrameSource> OpenVideo(const std::string& path) { return std::make_unique<VideoSource>(path, ""); }

std::unique_ptr<FrameSource> OpenDevice(const std::string& format, const std::string& name)
{
    // FFmpeg's capture devices and generators (v4l2, lavfi) register on demand.
    static const bool registered = [] {
        avdevice_register_all();
        return true;
    }();
    (void)registered;
    // With an empty format VideoSource would take the name for a file.
    if (format.empty()) throw HostError(kaleidos_host::kExitUsage, "a device needs its input format (v4l2, lavfi)");
    return std::make_unique<VideoSource>(name, format);
}

std::vector<std::string> Cameras()
{
    std::vector<std::string> found;
    std::error_code ec;
    // With ec given, a /dev that cannot be opened yields an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        if (entry.path().filename().string().rfind("video", 0) == 0 && entry.is_character_file(ec))
            found.push_back(entry.path().string());
    }
    // Sorted as text, so /dev/video10 comes before /dev/video2.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace studio
