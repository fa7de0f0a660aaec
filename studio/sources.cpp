#include "studio/sources.h"

#include <filesystem>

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

// A file through the command's reader; seeking opens it again and reads up
// to the frame asked for, so every frame is the one a full run decodes.
class VideoSource final : public FrameSource {
public:
    explicit VideoSource(std::string path) : m_path(std::move(path)) { open(); }
    std::string name() const override { return std::filesystem::path(m_path).filename().string(); }
    bool read(uint8_t* frame, int64_t* pts) override
    {
        if (!m_reader->Read(frame, pts)) return false;
        ++m_next;
        return true;
    }
    void seek(int64_t index) override
    {
        if (index == m_next) return;
        if (index < m_next) open();
        std::vector<uint8_t> skipped(FrameBytes(m_format.width, m_format.height));
        int64_t pts = 0;
        while (m_next < index && m_reader->Read(skipped.data(), &pts)) ++m_next;
    }
    std::unique_ptr<FrameSource> reopen() const override { return std::make_unique<VideoSource>(m_path); }

private:
    void open()
    {
        kaleidos_host::InputOptions options;
        options.path = m_path;
        m_reader = kaleidos_host::OpenReader(options);
        m_format = m_reader->Format();
        m_next = 0;
    }
    std::string m_path;
    std::unique_ptr<kaleidos_host::VideoReader> m_reader;
    int64_t m_next = 0;
};

}  // namespace

std::unique_ptr<FrameSource> OpenClip() { return std::make_unique<ClipSource>(); }

std::unique_ptr<FrameSource> OpenVideo(const std::string& path) { return std::make_unique<VideoSource>(path); }

}  // namespace studio
