// Raw BGR24 in and out: top-down packed rows, as `ffmpeg -f rawvideo
// -pix_fmt bgr24` reads and writes them.
#include "host/rawvideo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/errors.h"
#include "host/outfile.h"

namespace kaleidos_host {

namespace {

// Reads exactly `size` bytes unless the input ends first; returns how many came.
size_t ReadFully(int fd, uint8_t* data, size_t size, const std::string& name)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HostError(kExitInput, "cannot read " + name + ": " + std::strerror(errno));
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

void WriteFully(int fd, const uint8_t* data, size_t size, const std::string& name)
{
    size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, data + put, size - put);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HostError(kExitOutput, "cannot write " + name + ": " + std::strerror(errno));
        }
        put += static_cast<size_t>(n);
    }
}

// Raw frames are top-down packed rows; ours are bottom-up padded rows.
void FlipRows(const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride, int width, int height)
{
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(to + static_cast<size_t>(height - 1 - y) * toStride, from + static_cast<size_t>(y) * fromStride, row);
}

// Frames of `rate` in `us` microseconds, rounded to the nearest.
int64_t FramesIn(int64_t us, Rational rate)
{
    const long double frames = static_cast<long double>(us) * rate.num / (1e6L * rate.den);
    return static_cast<int64_t>(frames + 0.5L);
}

class RawReader final : public VideoReader {
public:
    explicit RawReader(const InputOptions& o) : m_name(o.path == "-" ? "standard input" : o.path)
    {
        if (o.rawWidth <= 0 || o.rawHeight <= 0)
            throw HostError(kExitUsage, "raw input " + m_name + " needs --size WxH");
        const Rational rate = o.rate.num > 0 ? o.rate : Rational{30, 1};
        m_format.width = o.rawWidth;
        m_format.height = o.rawHeight;
        m_format.rate = rate;
        m_format.timeBase = Rational{rate.den, rate.num};
        m_packed = static_cast<size_t>(o.rawWidth) * 3 * static_cast<size_t>(o.rawHeight);
        if (o.start != kNoTime) m_skip = FramesIn(o.start, rate);
        if (o.duration != kNoTime) m_left = FramesIn(o.duration, rate);
        if (o.path == "-") {
            m_fd = STDIN_FILENO;
        } else {
            m_fd = ::open(o.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0) throw HostError(kExitInput, "cannot read " + o.path + ": " + std::strerror(errno));
            m_owned = true;
            struct stat st{};
            if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
                const auto size = static_cast<uint64_t>(st.st_size);
                if (size % m_packed != 0) throw SizeError(size);
                int64_t count = static_cast<int64_t>(size / m_packed) - m_skip;
                if (count < 0) count = 0;
                if (m_left >= 0 && m_left < count) count = m_left;
                m_format.frameCount = count;
            }
        }
    }
    ~RawReader() override
    {
        if (m_owned) ::close(m_fd);
    }
    bool Read(uint8_t* frame, int64_t* pts) override
    {
        if (m_buffer.empty()) m_buffer.resize(m_packed);
        for (;;) {
            if (m_left == 0) return false;
            const size_t got = ReadFully(m_fd, m_buffer.data(), m_packed, m_name);
            if (got == 0) return false;
            if (got < m_packed) throw SizeError(m_total + got);
            m_total += got;
            if (m_skip > 0) {
                --m_skip;
                continue;
            }
            if (m_left > 0) --m_left;
            FlipRows(m_buffer.data(), static_cast<size_t>(m_format.width) * 3, frame,
                     static_cast<size_t>(FrameStride(m_format.width)), m_format.width, m_format.height);
            *pts = m_index++;
            return true;
        }
    }

private:
    HostError SizeError(uint64_t size) const
    {
        return HostError(kExitInput, "raw input " + m_name + " of " + std::to_string(size) +
                                         " bytes does not divide into frames of " + std::to_string(m_format.width) +
                                         "x" + std::to_string(m_format.height) + " (" + std::to_string(m_packed) +
                                         " bytes each)");
    }
    std::string m_name;
    int m_fd = -1;
    bool m_owned = false;
    size_t m_packed = 0;
    uint64_t m_total = 0;
    int64_t m_index = 0;
    int64_t m_skip = 0;   // frames before -ss
    int64_t m_left = -1;  // frames -t leaves, -1 for all
    std::vector<uint8_t> m_buffer;
};

class RawWriter final : public VideoWriter {
public:
    RawWriter(const OutputOptions& o, const FrameFormat& f)
        : m_name(o.path == "-" ? "standard output" : o.path), m_format(f)
    {
        if (o.path == "-") {
            m_fd = STDOUT_FILENO;
        } else {
            m_file = std::make_unique<PendingFile>(o.path, o.overwrite);
            m_fd = m_file->Fd();
        }
    }
    void Write(const uint8_t* frame, int64_t) override
    {
        if (m_packed.empty()) m_packed.resize(static_cast<size_t>(m_format.width) * 3 * static_cast<size_t>(m_format.height));
        FlipRows(frame, static_cast<size_t>(FrameStride(m_format.width)), m_packed.data(),
                 static_cast<size_t>(m_format.width) * 3, m_format.width, m_format.height);
        WriteFully(m_fd, m_packed.data(), m_packed.size(), m_name);
    }
    void Finish() override {}
    void Commit() override
    {
        if (m_file) m_file->Commit();
    }

private:
    std::string m_name;
    FrameFormat m_format;
    std::unique_ptr<PendingFile> m_file;
    int m_fd = -1;
    std::vector<uint8_t> m_packed;
};

}  // namespace

std::unique_ptr<VideoReader> OpenRawReader(const InputOptions& options) { return std::make_unique<RawReader>(options); }

std::unique_ptr<VideoWriter> OpenRawWriter(const OutputOptions& options, const FrameFormat& format)
{
    return std::make_unique<RawWriter>(options, format);
}

}  // namespace kaleidos_host
