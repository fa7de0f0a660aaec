// Raw BGR24 in and out: top-down packed rows, as `ffmpeg -f rawvideo
// -pix_fmt bgr24` reads and writes them.
#include "host/rawvideo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "host/errors.h"
#include "host/outfile.h"

namespace kaleidos_host {

namespace {

// The rows of a bottom-up frame in the order a raw stream holds them, top
// down: the kernel moves each row straight between the stream and its place
// in the frame, and no pass turns the picture over.
class TopDownRows {
public:
    // An object without rows moves nothing; RawReader starts with one and replaces it once the
    // size has been checked.
    TopDownRows() = default;
    TopDownRows(int width, int height)
        : m_work(static_cast<size_t>(height)), m_row(static_cast<size_t>(width) * 3),
          m_stride(static_cast<size_t>(FrameStride(width)))
    {
    }

    // Reads a frame into `frame` unless the input ends first; returns the bytes read.
    size_t Read(int fd, uint8_t* frame, const std::string& name)
    {
        return Transfer(frame, [&](const iovec* rows, int count) { return ::readv(fd, rows, count); }, true,
                        [&] { return HostError(kExitInput, "cannot read " + name + ": " + std::strerror(errno)); });
    }
    void Write(int fd, const uint8_t* frame, const std::string& name)
    {
        // An iovec has only a non-const pointer, so the const goes here; writev just reads through
        // it.
        Transfer(const_cast<uint8_t*>(frame), [&](const iovec* rows, int count) { return ::writev(fd, rows, count); },
                 false, [&] { return HostError(kExitOutput, "cannot write " + name + ": " + std::strerror(errno)); });
    }

private:
    // Moves one whole frame with `move`, which may stop anywhere, even inside a row. `stopAtEnd`
    // makes a result of 0 the end of the stream. The return value is below the packed frame size
    // only when the input ended early.
    template <class Move, class Fail>
    size_t Transfer(uint8_t* frame, Move&& move, bool stopAtEnd, Fail&& fail)
    {
        const size_t height = m_work.size();
        // The list is built anew for each frame because the loop below uses it up. With 3 rows,
        // the entries point at frame rows 2, 1 and 0. Each covers only the packed pixels, so
        // padding up to the stride is neither read nor written.
        for (size_t y = 0; y < height; ++y) m_work[y] = iovec{frame + (height - 1 - y) * m_stride, m_row};
        size_t done = 0, first = 0;
        while (first < height) {
            // One call takes at most IOV_MAX rows: with a limit of 1024, a frame of 1080 rows
            // needs at least two calls.
            const int count = static_cast<int>(std::min<size_t>(height - first, IOV_MAX));
            const ssize_t n = move(&m_work[first], count);
            if (n == 0 && stopAtEnd) break;
            if (n < 0) {
                // A signal arrived before anything was moved, so the same rows are tried again.
                if (errno == EINTR) continue;
                // The message is built only here, while errno still holds the reason of the failed
                // call.
                throw fail();
            }
            done += static_cast<size_t>(n);
            // Past the rows that are through, into the one that is part way.
            for (size_t left = static_cast<size_t>(n); left > 0 && first < height;) {
                // With rows of 6 bytes and 8 bytes moved, the first row is finished and the second
                // goes on 2 bytes in with 4 left.
                if (left >= m_work[first].iov_len) {
                    left -= m_work[first].iov_len;
                    ++first;
                } else {
                    m_work[first].iov_base = static_cast<uint8_t*>(m_work[first].iov_base) + left;
                    m_work[first].iov_len -= left;
                    left = 0;
                }
            }
        }
        return done;
    }

    std::vector<iovec> m_work;  // what is left of each row
    size_t m_row = 0;
    size_t m_stride = 0;
};

// Frames of `rate` in `us` microseconds, rounded to the nearest.
int64_t FramesIn(int64_t us, Rational rate)
{
    // 1,500,000 microseconds at 30/1 give 45 frames; one second at 30000/1001 gives 29.97, rounded
    // to 30. The cast cuts towards zero, so the added half rounds correctly only for times that
    // are not negative.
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
        // One tick is one frame, so the running frame index serves as the timestamp.
        m_format.timeBase = Rational{rate.den, rate.num};
        m_rows = TopDownRows(o.rawWidth, o.rawHeight);
        // The casts come before the products, so a large frame size is not computed in int.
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
            // Only a regular file has a size to check and count from beforehand. A pipe's frame
            // count stays unset, and a broken last frame shows up in Read.
            if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) {
                const auto size = static_cast<uint64_t>(st.st_size);
                if (size % m_packed != 0) throw SizeError(size);
                // With frames of 12 bytes, a file of 60 holds 5; skipping 1 leaves 4, and a limit
                // of 3 makes the count 3. A start past the end gives 0, not a negative count.
                int64_t count = static_cast<int64_t>(size / m_packed) - m_skip;
                if (count < 0) count = 0;
                if (m_left >= 0 && m_left < count) count = m_left;
                m_format.frameCount = count;
            }
        }
    }
    ~RawReader() override
    {
        // Standard input is not ours to close.
        if (m_owned) ::close(m_fd);
    }
    bool Read(uint8_t* frame, int64_t* pts) override
    {
        for (;;) {
            // Tested before reading, so frames past the limit are left in the stream.
            if (m_left == 0) return false;
            const size_t got = m_rows.Read(m_fd, frame, m_name);
            // No bytes at all means the input ended between two frames, which is the normal end; a
            // part of a frame is an error.
            if (got == 0) return false;
            if (got < m_packed) throw SizeError(m_total + got);
            m_total += got;
            // Skipped frames are read in full, since a pipe cannot seek. They land in the caller's
            // buffer and the next frame overwrites them. They use up neither the limit nor a
            // timestamp, so the first frame delivered has timestamp 0.
            if (m_skip > 0) {
                --m_skip;
                continue;
            }
            // Without a limit the value stays at -1 and never reaches the 0 that ends reading.
            if (m_left > 0) --m_left;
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
    TopDownRows m_rows;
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
            // The descriptor belongs to m_file, so there is none to close here.
            m_fd = m_file->Fd();
        }
    }
    void Write(const uint8_t* frame, int64_t) override { m_rows.Write(m_fd, frame, m_name); }
    // Write returns only when the whole frame has gone to the descriptor, so no rows are waiting
    // here.
    void Finish() override {}
    void Commit() override
    {
        // Standard output has no pending file, and nothing to commit.
        if (m_file) m_file->Commit();
    }

private:
    std::string m_name;
    FrameFormat m_format;
    std::unique_ptr<PendingFile> m_file;
    int m_fd = -1;
    // Must stay declared after m_format: members are initialised in order of declaration and this
    // one reads the size from it.
    TopDownRows m_rows{m_format.width, m_format.height};
};

}  // namespace

std::unique_ptr<VideoReader> OpenRawReader(const InputOptions& options) { return std::make_unique<RawReader>(options); }

std::unique_ptr<VideoWriter> OpenRawWriter(const OutputOptions& options, const FrameFormat& format)
{
    return std::make_unique<RawWriter>(options, format);
}

}  // namespace kaleidos_host
