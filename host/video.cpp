#include "host/video.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "frame/mediatypes.h"
#include "host/errors.h"
#include "host/outfile.h"

namespace kaleidos_host {

int FrameStride(int width) { return static_cast<int>(Stride(width, 24)); }
size_t FrameBytes(int width, int height) { return static_cast<size_t>(FrameStride(width)) * static_cast<size_t>(height); }

namespace {

// The command reports failures in its own one-line messages.
const bool kQuietLibraries = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
}();

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

struct FormatInputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

FramePtr NewFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f) throw HostError(kExitFailure, "out of memory");
    return f;
}
PacketPtr NewPacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p) throw HostError(kExitFailure, "out of memory");
    return p;
}

// Reads exactly `size` bytes unless the input ends first; returns how many came.
size_t ReadFully(int fd, uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HostError(kExitInput, std::string("cannot read the input: ") + std::strerror(errno));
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

class RawReader final : public VideoReader {
public:
    explicit RawReader(const InputOptions& o) : m_name(o.path == "-" ? "standard input" : o.path)
    {
        if (o.rawWidth <= 0 || o.rawHeight <= 0)
            throw HostError(kExitUsage, "raw input " + m_name + " needs --size WxH");
        if (o.rawRate.num <= 0 || o.rawRate.den <= 0) throw HostError(kExitUsage, "--rate must be positive");
        m_format.width = o.rawWidth;
        m_format.height = o.rawHeight;
        m_format.rate = o.rawRate;
        m_format.timeBase = Rational{o.rawRate.den, o.rawRate.num};
        m_packed = static_cast<size_t>(o.rawWidth) * 3 * static_cast<size_t>(o.rawHeight);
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
                m_format.frameCount = static_cast<int64_t>(size / m_packed);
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
        const size_t got = ReadFully(m_fd, m_buffer.data(), m_packed);
        if (got == 0) return false;
        if (got < m_packed) throw SizeError(m_total + got);
        m_total += got;
        FlipRows(m_buffer.data(), static_cast<size_t>(m_format.width) * 3, frame,
                 static_cast<size_t>(FrameStride(m_format.width)), m_format.width, m_format.height);
        *pts = m_index++;
        return true;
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
    std::vector<uint8_t> m_buffer;
};

class FfmpegReader final : public VideoReader {
public:
    explicit FfmpegReader(const std::string& path) : m_path(path)
    {
        // A readable file first, so "cannot read" and "cannot decode" stay apart.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw HostError(kExitInput, "cannot read " + path + ": " + std::strerror(errno));
        struct stat st{};
        const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        ::close(fd);
        if (dir) throw HostError(kExitInput, "cannot read " + path + ": it is a directory");

        AVFormatContext* raw = nullptr;
        // The "file:" prefix keeps a name that looks like a URL a local file.
        int rc = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr);
        if (rc < 0) throw Undecodable(AvError(rc));
        m_input.reset(raw);
        rc = avformat_find_stream_info(raw, nullptr);
        if (rc < 0) throw Undecodable(AvError(rc));
        const AVCodec* decoder = nullptr;
        rc = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (rc < 0 || !decoder) throw Undecodable("no video stream FFmpeg can decode");
        m_stream = raw->streams[rc];
        m_decoder.reset(avcodec_alloc_context3(decoder));
        if (!m_decoder) throw HostError(kExitFailure, "out of memory");
        avcodec_parameters_to_context(m_decoder.get(), m_stream->codecpar);
        m_decoder->pkt_timebase = m_stream->time_base;
        rc = avcodec_open2(m_decoder.get(), decoder, nullptr);
        if (rc < 0) throw Undecodable(AvError(rc));
        if (m_decoder->width <= 0 || m_decoder->height <= 0) throw Undecodable("the video has no frame size");

        m_format.width = m_decoder->width;
        m_format.height = m_decoder->height;
        AVRational rate = av_guess_frame_rate(raw, m_stream, nullptr);
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30, 1};
        m_format.rate = Rational{rate.num, rate.den};
        m_format.timeBase = Rational{m_stream->time_base.num, m_stream->time_base.den};
        if (m_stream->nb_frames > 0) m_format.frameCount = m_stream->nb_frames;
        m_frame = NewFrame();
        m_packet = NewPacket();
    }

    bool Read(uint8_t* out, int64_t* pts) override
    {
        for (;;) {
            int rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (rc == 0) {
                Convert(out);
                int64_t t = m_frame->best_effort_timestamp;
                if (t == AV_NOPTS_VALUE) t = m_nextPts;
                // Keep times rising even when a stream repeats or lacks them.
                if (m_index > 0 && t <= m_lastPts) t = m_lastPts + 1;
                m_lastPts = t;
                m_nextPts = t + (m_frame->pkt_duration > 0 ? m_frame->pkt_duration : DefaultDuration());
                ++m_index;
                *pts = t;
                av_frame_unref(m_frame.get());
                return true;
            }
            if (rc == AVERROR_EOF) return false;
            if (rc != AVERROR(EAGAIN)) throw Undecodable(AvError(rc));
            if (m_draining) return false;
            rc = av_read_frame(m_input.get(), m_packet.get());
            if (rc == AVERROR_EOF) {
                m_draining = true;
                avcodec_send_packet(m_decoder.get(), nullptr);
                continue;
            }
            if (rc < 0) throw Undecodable(AvError(rc));
            if (m_packet->stream_index == m_stream->index) {
                rc = avcodec_send_packet(m_decoder.get(), m_packet.get());
                av_packet_unref(m_packet.get());
                if (rc < 0 && rc != AVERROR(EAGAIN)) throw Undecodable(AvError(rc));
            } else {
                av_packet_unref(m_packet.get());
            }
        }
    }

private:
    HostError Undecodable(const std::string& why) const
    {
        return HostError(kExitInput, "cannot decode " + m_path + ": " + why);
    }
    int64_t DefaultDuration() const
    {
        const AVRational tb = m_stream->time_base;
        const AVRational frame{m_format.rate.den, m_format.rate.num};
        const int64_t d = av_rescale_q(1, frame, tb);
        return d > 0 ? d : 1;
    }
    void Convert(uint8_t* out)
    {
        // A stream whose frame size changes is scaled to the size it started with.
        m_sws.reset(sws_getCachedContext(m_sws.release(), m_frame->width, m_frame->height,
                                         static_cast<AVPixelFormat>(m_frame->format), m_format.width,
                                         m_format.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                         nullptr));
        if (!m_sws) throw Undecodable("cannot convert its pixel format");
        const int stride = FrameStride(m_format.width);
        // Bottom-up: start at the last row and walk backwards.
        uint8_t* dst[4] = {out + static_cast<size_t>(stride) * static_cast<size_t>(m_format.height - 1), nullptr,
                           nullptr, nullptr};
        int dstStride[4] = {-stride, 0, 0, 0};
        sws_scale(m_sws.get(), m_frame->data, m_frame->linesize, 0, m_frame->height, dst, dstStride);
    }

    std::string m_path;
    std::unique_ptr<AVFormatContext, FormatInputDeleter> m_input;
    AVStream* m_stream = nullptr;
    CodecPtr m_decoder;
    std::unique_ptr<SwsContext, SwsDeleter> m_sws;
    FramePtr m_frame;
    PacketPtr m_packet;
    bool m_draining = false;
    int64_t m_index = 0;
    int64_t m_lastPts = 0;
    int64_t m_nextPts = 0;
};

class RawWriter final : public VideoWriter {
public:
    RawWriter(const std::string& path, const FrameFormat& f) : m_name(path == "-" ? "standard output" : path), m_format(f)
    {
        if (path == "-") {
            m_fd = STDOUT_FILENO;
        } else {
            m_file = std::make_unique<PendingFile>(path);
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
    void Finish() override
    {
        if (m_file && ::fsync(m_fd) != 0 && errno != EINVAL)
            throw HostError(kExitOutput, "cannot write " + m_name + ": " + std::strerror(errno));
    }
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

struct OutputDeleter {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

AVPixelFormat PickPixelFormat(const AVCodec* codec, int width, int height)
{
    const AVPixelFormat* list = codec->pix_fmts;
    if (!list) return AV_PIX_FMT_BGR24;
    const bool even = width % 2 == 0 && height % 2 == 0;
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == AV_PIX_FMT_YUV420P && even) return *p;
    AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(list, AV_PIX_FMT_BGR24, 0, nullptr);
    if (!even && (best == AV_PIX_FMT_YUV420P || best == AV_PIX_FMT_YUVJ420P)) {
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == AV_PIX_FMT_YUV444P) return *p;
    }
    return best;
}

class FfmpegWriter final : public VideoWriter {
public:
    FfmpegWriter(const std::string& path, const FrameFormat& f) : m_path(path), m_format(f)
    {
        const AVOutputFormat* of = av_guess_format(nullptr, path.c_str(), nullptr);
        if (!of) throw HostError(kExitOutput, "cannot write " + path + ": no video format has its extension");
        m_file = std::make_unique<PendingFile>(path);
        m_file->CloseFd();  // FFmpeg opens it by name
        const std::string url = "file:" + m_file->TempPath();
        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, of, nullptr, url.c_str());
        if (rc < 0 || !raw) throw Unwritable(AvError(rc));
        m_output.reset(raw);
        // Still-image formats write one picture, replaced by each later frame.
        if (std::strcmp(of->name, "image2") == 0) av_opt_set(raw->priv_data, "update", "1", 0);

        OpenEncoder(of);
        AVStream* stream = avformat_new_stream(raw, nullptr);
        if (!stream) throw HostError(kExitFailure, "out of memory");
        stream->time_base = m_encoder->time_base;
        stream->avg_frame_rate = m_encoder->framerate;
        avcodec_parameters_from_context(stream->codecpar, m_encoder.get());
        m_stream = stream;
        if (!(of->flags & AVFMT_NOFILE)) {
            rc = avio_open(&raw->pb, url.c_str(), AVIO_FLAG_WRITE);
            if (rc < 0) throw Unwritable(AvError(rc));
        }
        rc = avformat_write_header(raw, nullptr);
        if (rc < 0) throw Unwritable(AvError(rc));

        m_frame = NewFrame();
        m_frame->format = m_encoder->pix_fmt;
        m_frame->width = f.width;
        m_frame->height = f.height;
        rc = av_frame_get_buffer(m_frame.get(), 0);
        if (rc < 0) throw HostError(kExitFailure, "out of memory");
        m_sws.reset(sws_getContext(f.width, f.height, AV_PIX_FMT_BGR24, f.width, f.height, m_encoder->pix_fmt,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_sws) throw Unwritable("cannot convert to the encoder's pixel format");
        m_packet = NewPacket();
    }

    void Write(const uint8_t* frame, int64_t pts) override
    {
        int rc = av_frame_make_writable(m_frame.get());
        if (rc < 0) throw HostError(kExitFailure, "out of memory");
        const int stride = FrameStride(m_format.width);
        const uint8_t* src[4] = {frame + static_cast<size_t>(stride) * static_cast<size_t>(m_format.height - 1),
                                 nullptr, nullptr, nullptr};
        const int srcStride[4] = {-stride, 0, 0, 0};
        sws_scale(m_sws.get(), src, srcStride, 0, m_format.height, m_frame->data, m_frame->linesize);
        m_frame->pts = av_rescale_q(pts, AVRational{m_format.timeBase.num, m_format.timeBase.den}, m_encoder->time_base);
        Encode(m_frame.get());
    }

    void Finish() override
    {
        Encode(nullptr);
        const int rc = av_write_trailer(m_output.get());
        if (rc < 0) throw Unwritable(AvError(rc));
        m_output.reset();
    }
    void Commit() override { m_file->Commit(); }

private:
    HostError Unwritable(const std::string& why) const { return HostError(kExitOutput, "cannot write " + m_path + ": " + why); }

    void OpenEncoder(const AVOutputFormat* of)
    {
        const AVCodecID id = av_guess_codec(of, nullptr, m_path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
        if (id == AV_CODEC_ID_NONE) throw Unwritable("its format holds no video");
        std::vector<const AVCodec*> candidates;
        if (id == AV_CODEC_ID_H264) candidates.push_back(avcodec_find_encoder_by_name("libx264"));
        candidates.push_back(avcodec_find_encoder(id));
        if (avformat_query_codec(of, AV_CODEC_ID_MPEG4, FF_COMPLIANCE_NORMAL) == 1)
            candidates.push_back(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
        std::string why = "no encoder for its format";
        for (const AVCodec* codec : candidates) {
            if (!codec) continue;
            CodecPtr ctx(avcodec_alloc_context3(codec));
            if (!ctx) throw HostError(kExitFailure, "out of memory");
            ctx->width = m_format.width;
            ctx->height = m_format.height;
            ctx->pix_fmt = PickPixelFormat(codec, m_format.width, m_format.height);
            ctx->framerate = AVRational{m_format.rate.num, m_format.rate.den};
            ctx->time_base = AVRational{m_format.timeBase.num, m_format.timeBase.den};
            // MPEG-4 part 2 takes no time base finer than 1/65535.
            if (codec->id == AV_CODEC_ID_MPEG4 && ctx->time_base.den > 65535)
                ctx->time_base = av_inv_q(ctx->framerate);
            ctx->sample_aspect_ratio = AVRational{1, 1};
            if (of->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            AVDictionary* opts = nullptr;
            if (std::strcmp(codec->name, "libx264") == 0) av_dict_set(&opts, "preset", "veryfast", 0);
            if (codec->id == AV_CODEC_ID_MPEG4) av_dict_set(&opts, "qscale", "3", 0);
            const int rc = avcodec_open2(ctx.get(), codec, &opts);
            av_dict_free(&opts);
            if (rc >= 0) {
                m_encoder = std::move(ctx);
                return;
            }
            why = std::string(codec->name) + ": " + AvError(rc);
        }
        throw Unwritable(why);
    }

    void Encode(AVFrame* frame)
    {
        int rc = avcodec_send_frame(m_encoder.get(), frame);
        if (rc < 0) throw Unwritable(AvError(rc));
        for (;;) {
            rc = avcodec_receive_packet(m_encoder.get(), m_packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) throw Unwritable(AvError(rc));
            av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            rc = av_interleaved_write_frame(m_output.get(), m_packet.get());
            if (rc < 0) throw Unwritable(AvError(rc));
        }
    }

    std::string m_path;
    FrameFormat m_format;
    std::unique_ptr<PendingFile> m_file;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_output;
    CodecPtr m_encoder;
    AVStream* m_stream = nullptr;
    FramePtr m_frame;
    PacketPtr m_packet;
    std::unique_ptr<SwsContext, SwsDeleter> m_sws;
};

}  // namespace

bool IsRawName(const std::string& path) { return path == "-" || EndsWith(path, ".bgr") || EndsWith(path, ".raw"); }

std::unique_ptr<VideoReader> OpenReader(const InputOptions& options)
{
    if (IsRawName(options.path)) return std::make_unique<RawReader>(options);
    return std::make_unique<FfmpegReader>(options.path);
}

std::unique_ptr<VideoWriter> OpenWriter(const std::string& path, const FrameFormat& format)
{
    if (IsRawName(path)) return std::make_unique<RawWriter>(path, format);
    return std::make_unique<FfmpegWriter>(path, format);
}

void WritePng(const std::string& path, const uint8_t* frame, int width, int height)
{
    FrameFormat f;
    f.width = width;
    f.height = height;
    f.rate = Rational{1, 1};
    f.timeBase = Rational{1, 1};
    FfmpegWriter writer(path, f);
    writer.Write(frame, 0);
    writer.Finish();
    writer.Commit();
}

}  // namespace kaleidos_host
