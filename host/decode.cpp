// Input through FFmpeg: files, pipes, still images and image sequences. The
// best video stream is decoded and converted to BGR24 with the input's own
// matrix and range; packets of the other streams wait for the output.
#include "host/decode.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/display.h>
}

#include "host/errors.h"
#include "host/media.h"

namespace kaleidos_host {

namespace {

// Rounds to the nearest tick of the stream: 500000 us in a 1/90000 time base becomes 45000.
int64_t ToStream(int64_t us, const AVStream* s) { return av_rescale_q(us, AV_TIME_BASE_Q, s->time_base); }

// One demuxer serves two consumers. Read pulls packets until the decoder gives a picture, and
// packets of forwarded streams met on the way are queued for NextPacket. After the last picture
// ReadRest empties that queue and reads what remains. Pictures and packets alike come out with
// m_origin taken off their times. Forward has to be called before the first Read, because packets
// of unmarked streams are dropped as they are read.
class FfmpegReader final : public VideoReader, public SideStreams {
public:
    explicit FfmpegReader(const InputOptions& o) : m_name(o.path == "-" ? "standard input" : o.path), m_strict(o.strict)
    {
        const std::string url = Open(o);
        AVFormatContext* ctx = m_input.get();
        // Formats without a full header reveal codec, size and rate only in their packets. The
        // packets looked at here are buffered and come back from av_read_frame, so no picture is
        // lost.
        int rc = avformat_find_stream_info(ctx, nullptr);
        if (rc < 0) throw Undecodable(AvError(rc));
        const AVCodec* decoder = nullptr;
        // On success the result is the index of the stream, on failure a negative error code, so
        // it is checked before it is used as an index.
        rc = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (rc == AVERROR_STREAM_NOT_FOUND) throw Undecodable("it holds no video stream");
        if (rc < 0 || !decoder) throw Undecodable("FFmpeg has no decoder for its video");
        m_stream = ctx->streams[rc];
        // An index that reaches past the end of the file: the file was cut.
        const int entries = avformat_index_get_entries_count(m_stream);
        // The size is negative for a pipe and pb is null for a device; both skip the check. With a
        // file of 8000000 bytes, a last index entry at 7999000 with 5000 bytes ends at 8004000 and
        // marks the input as truncated.
        const int64_t size = ctx->pb ? avio_size(ctx->pb) : -1;
        if (entries > 0 && size > 0) {
            const AVIndexEntry* last = avformat_index_get_entry(m_stream, entries - 1);
            m_truncated = last && last->pos + last->size > size;
        }
        // Both lists go by stream index and start all false, so no other stream is queued until
        // Forward asks for it.
        m_forward.assign(ctx->nb_streams, false);
        m_reached.assign(ctx->nb_streams, false);
        OpenDecoder(decoder);
        TakeTraits();

        // The size at opening is the size of the frames handed out; Convert scales later pictures
        // of another size to it.
        m_format.width = m_decoder->width;
        m_format.height = m_decoder->height;
        AVRational rate = av_guess_frame_rate(ctx, m_stream, nullptr);
        // The rate is inverted below and in DefaultDuration, so neither part may stay zero.
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{30, 1};
        m_format.rate = Rational{rate.num, rate.den};
        m_format.timeBase = Rational{m_stream->time_base.num, m_stream->time_base.den};
        if (m_stream->nb_frames > 0) m_format.frameCount = m_stream->nb_frames;

        // Output time 0 is where the input starts, or where -ss points in it.
        m_origin = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
        if (o.start != kNoTime) {
            m_origin += o.start;
            // Kept in the stream's own timestamps, so Deliver compares it with a frame's time
            // directly. In a file that starts at 1.4 s, -ss 10 puts the origin at 11.4 s.
            m_startPts = ToStream(m_origin, m_stream);
            // A pipe cannot seek: then the frames before are decoded and dropped.
            avformat_seek_file(ctx, -1, INT64_MIN, m_origin, m_origin, 0);
            // The container counts the whole stream, which says nothing about what is left after
            // the cut.
            m_format.frameCount = -1;
        }
        if (o.duration != kNoTime) {
            m_end = o.duration;
            // 2.5 s at 30 frames a second makes 75. The smaller of this and a known count stays,
            // as the stream may end before -t does.
            const int64_t frames = av_rescale_q(o.duration, AV_TIME_BASE_Q, av_inv_q(rate));
            if (m_format.frameCount < 0 || frames < m_format.frameCount) m_format.frameCount = frames;
        }
        // Damage compares this with the frames decoded, which makes sense only when the input is
        // read whole; 0 turns the comparison off.
        m_expected = o.start == kNoTime && o.duration == kNoTime ? m_stream->nb_frames : 0;
        m_originPts = ToStream(m_origin, m_stream);
        m_frame = NewFrame();
        m_packet = NewPacket();
        (void)url;
    }

    ~FfmpegReader() override
    {
        // The queue owns its packets through raw pointers, so those that were not fetched are
        // freed here.
        for (AVPacket* p : m_queue) av_packet_free(&p);
    }

    // Asks the decoder first and feeds it a packet only when it wants input, since one packet may
    // give no picture or several. `out` must hold a whole BGR24 frame of the size in m_format;
    // `pts` is in the video stream's time base, counted from the origin. False means the video has
    // ended.
    bool Read(uint8_t* out, int64_t* pts) override
    {
        for (;;) {
            int rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (rc == 0) {
                if (Deliver(out, pts)) return true;
                continue;
            }
            if (rc == AVERROR_EOF) return Ended();
            if (rc != AVERROR(EAGAIN)) {
                // One picture that does not decode; the next may.
                ++m_decodeErrors;
                continue;
            }
            // After the flush nothing more can be fed, so a request for input counts as the end
            // too.
            if (m_draining) return Ended();
            ReadPacket();
        }
    }

    // Empty for an undamaged input. Where several causes apply, the one named is the first of
    // truncation, read error, container errors and undecoded pictures.
    std::string Damage() const override
    {
        const int logged = WatchedErrors();
        if (m_decodeErrors == 0 && m_readError == 0 && logged == 0 && !m_truncated) return "";
        std::string why = m_truncated ? "it ends before the data its index lists"
                          : m_readError != 0 ? "reading stopped early (" + AvError(m_readError) + ")"
                          : logged > 0 ? "FFmpeg reports errors in its container"
                                       : std::to_string(m_decodeErrors) + " pictures did not decode";
        std::string counted;
        // With 300 frames expected and 280 decoded, 20 are lost. Without an expected count, the
        // number of failed pictures is given as the loss only when nothing else went wrong, since
        // a cut hides an unknown number more.
        if (m_expected > m_decoded)
            counted = std::to_string(m_decoded) + " of " + std::to_string(m_expected) + " frames decoded, " +
                      std::to_string(m_expected - m_decoded) + " lost";
        else if (m_decodeErrors > 0 && m_readError == 0 && logged == 0 && !m_truncated)
            counted = std::to_string(m_decoded) + " frames decoded, " + std::to_string(m_decodeErrors) + " lost";
        else
            counted = std::to_string(m_decoded) + " frames decoded; how many more it held is not known";
        return m_name + " is damaged: " + why + "; " + counted;
    }

    // ---- SideStreams ----
    const AVFormatContext* Context() const override { return m_input.get(); }
    int VideoIndex() const override { return m_stream->index; }
    const PictureTraits& Traits() const override { return m_traits; }
    int64_t Origin() const override { return m_origin; }
    void Forward(const std::vector<int>& streams) override
    {
        for (int s : streams)
            if (s >= 0 && static_cast<size_t>(s) < m_forward.size()) m_forward[static_cast<size_t>(s)] = true;
    }
    // Moves the oldest packet into `packet`, which must be blank on entry because its old contents
    // are overwritten, not released. The caller then owns the data and unrefs it. False means that
    // the queue is empty now, not that the streams have ended.
    bool NextPacket(AVPacket* packet) override
    {
        // ReadPacket takes the same lock to append, so the two may run on different threads.
        std::lock_guard<std::mutex> g(m_queueMutex);
        if (m_queue.empty()) return false;
        AVPacket* p = m_queue.front();
        m_queue.pop_front();
        av_packet_move_ref(packet, p);
        av_packet_free(&p);
        return true;
    }
    void ReadRest(int64_t videoEnd, const std::function<void(AVPacket*)>& take) override
    {
        // Read to its end, the input's other streams go whole into the
        // output; cut short (--frames, -t), they end where the video does.
        int64_t end = INT64_MAX;
        // `videoEnd` is output time in AV_TIME_BASE units. With the video ending at 5 s and -t 8,
        // the limit is 5 s.
        if (!m_inputEnded) end = m_end != kNoTime && m_end < videoEnd ? m_end : videoEnd;
        m_restEnd = end;
        PacketPtr p = NewPacket();
        // These packets passed Side while m_restEnd was still unlimited, so they are checked
        // against the end again. They go out before the rest is read, which keeps each stream in
        // order.
        while (NextPacket(p.get())) {
            if (Before(p.get(), end)) take(p.get());
            av_packet_unref(p.get());
        }
        // Streams are interleaved and pass the end at different packets, so reading goes on until
        // each forwarded one has. With none forwarded, nothing is read.
        while (!m_inputEnded && !AllReached()) {
            const int rc = av_read_frame(m_input.get(), m_packet.get());
            if (rc < 0) {
                if (rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) m_readError = rc;
                m_inputEnded = true;
                break;
            }
            if (Side(m_packet.get())) take(m_packet.get());
            av_packet_unref(m_packet.get());
        }
    }

private:
    HostError Undecodable(const std::string& why) const { return HostError(kExitInput, "cannot decode " + m_name + ": " + why); }

    // Opens the container; returns the URL it was opened by.
    std::string Open(const InputOptions& o)
    {
        std::string url;
        const AVInputFormat* format = nullptr;
        AVDictionary* options = nullptr;
        if (!o.format.empty()) {
            format = av_find_input_format(o.format.c_str());
            if (!format) throw HostError(kExitUsage, "-f " + o.format + ": FFmpeg knows no input format of that name");
        }
        struct stat st{};
        if (o.path == "-") {
            url = "pipe:0";
        } else if (format && (format->flags & AVFMT_NOFILE)) {
            // A device or generator (v4l2, lavfi) opens its name itself.
            url = o.path;
        } else if (::stat(o.path.c_str(), &st) != 0 && av_filename_number_test(o.path.c_str())) {
            // f%03d.png: the numbered files of an image sequence.
            url = o.path;
            // The pattern itself is no file whose contents could be probed, so the demuxer is
            // named unless -f did.
            if (!format) format = av_find_input_format("image2");
        } else {
            // A readable file first, so "cannot read" and "cannot decode" stay apart.
            const int fd = ::open(o.path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw HostError(kExitInput, "cannot read " + o.path + ": " + std::strerror(errno));
            // A directory opens for reading without an error, so a successful open does not settle
            // it.
            const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
            ::close(fd);
            if (dir) throw HostError(kExitInput, "cannot read " + o.path + ": it is a directory");
            // The "file:" prefix keeps a name that looks like a URL a local file.
            url = "file:" + o.path;
        }
        // Formats without such an option leave it in the dictionary, which is freed after opening,
        // so it does no harm there.
        if (o.rate.num > 0)
            av_dict_set(&options, "framerate", (std::to_string(o.rate.num) + "/" + std::to_string(o.rate.den)).c_str(), 0);
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) throw HostError(kExitFailure, "out of memory");
        // Watched from the start: a short file is read whole while probing.
        WatchErrors(raw);
        const int rc = avformat_open_input(&raw, url.c_str(), format, &options);
        av_dict_free(&options);
        if (rc == AVERROR(ENOENT)) throw HostError(kExitInput, "cannot read " + o.path + ": no file of the sequence exists");
        if (rc < 0 && o.path == "-")
            throw Undecodable(AvError(rc) + " (raw BGR24 on a pipe needs --size WxH)");
        if (rc < 0) throw Undecodable(AvError(rc));
        // When opening fails, avformat_open_input has freed the context itself; ownership is
        // therefore taken only after the checks.
        m_input.reset(raw);
        return url;
    }

    void OpenDecoder(const AVCodec* decoder)
    {
        m_decoder = NewCodec(decoder);
        int rc = avcodec_parameters_to_context(m_decoder.get(), m_stream->codecpar);
        if (rc < 0) throw Undecodable(AvError(rc));
        // The parameters copied above do not include the time base, which the decoder needs to
        // interpret packet times and durations.
        m_decoder->pkt_timebase = m_stream->time_base;
        m_decoder->thread_count = 0;  // as many as the machine has
        rc = avcodec_open2(m_decoder.get(), decoder, nullptr);
        if (rc < 0) throw Undecodable(AvError(rc));
        if (m_decoder->width <= 0 || m_decoder->height <= 0) throw Undecodable("the video has no frame size");
    }

    // Stream-wide properties: Convert falls back on the matrix and range where a frame states
    // none, and the writer tags its output with them.
    void TakeTraits()
    {
        const AVCodecParameters* p = m_stream->codecpar;
        m_traits.pixelFormat = static_cast<AVPixelFormat>(p->format);
        m_traits.matrix = p->color_space;
        m_traits.range = p->color_range;
        m_traits.primaries = p->color_primaries;
        m_traits.transfer = p->color_trc;
        m_traits.chromaLocation = p->chroma_location;
        m_traits.fieldOrder = p->field_order;
        m_traits.sampleAspect = av_guess_sample_aspect_ratio(m_input.get(), m_stream, nullptr);
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        // The matrix is nine 32-bit numbers, 36 bytes; shorter data leaves displayMatrix empty.
        if (matrix && size >= 9 * sizeof(int32_t)) m_traits.displayMatrix.assign(matrix, matrix + 9 * sizeof(int32_t));
    }

    // Converts the decoded frame unless it lies outside -ss/-t; false to go on.
    bool Deliver(uint8_t* out, int64_t* pts)
    {
        int64_t t = m_frame->best_effort_timestamp;
        // A frame without a time is put where the one before it ended.
        if (t == AV_NOPTS_VALUE) t = m_nextPts;
        const int64_t duration = m_frame->pkt_duration > 0 ? m_frame->pkt_duration : DefaultDuration();
        m_nextPts = t + duration;
        // A frame still showing at the cut is kept. With the start at 1000, one at 960 lasting 40
        // is dropped, while one at 980 lasting 40 is kept and its negative time raised to 0 below.
        if (m_startPts != kNoTime && t + duration <= m_startPts) {
            av_frame_unref(m_frame.get());
            return false;
        }
        // Frames leave the decoder in display order, so the first one at or past -t ends the
        // video. The flag makes ReadPacket drain instead of reading, and the frames still held by
        // the decoder are dropped here as well.
        if (m_end != kNoTime && t - m_originPts >= ToStream(m_end, m_stream)) {
            av_frame_unref(m_frame.get());
            m_pastEnd = true;
            return false;
        }
        Convert(out);
        t -= m_originPts;
        if (t < 0) t = 0;
        // Keep times rising even when a stream repeats or lacks them.
        if (m_decoded > 0 && t <= m_lastPts) t = m_lastPts + 1;
        // Times of 0, 40, 40 come out as 0, 40, 41.
        m_lastPts = t;
        ++m_decoded;
        *pts = t;
        av_frame_unref(m_frame.get());
        return true;
    }

    void ReadPacket()
    {
        if (m_pastEnd) {
            Drain();
            return;
        }
        const int rc = av_read_frame(m_input.get(), m_packet.get());
        if (rc < 0) {
            // Nothing is ready yet; Read's loop comes back here.
            if (rc == AVERROR(EAGAIN)) return;
            // A cut or damaged file ends here; what decoded so far is kept.
            if (rc != AVERROR_EOF) m_readError = rc;
            m_inputEnded = true;
            Drain();
            return;
        }
        if (m_packet->stream_index == m_stream->index) {
            // Read calls this only after the decoder asked for input. A refused packet is counted
            // and reading goes on.
            const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) ++m_decodeErrors;
        } else if (Side(m_packet.get())) {
            // m_packet is reused for the next read, so the queue needs a reference of its own.
            // Side has already moved the times, and the copy carries them.
            AVPacket* copy = av_packet_clone(m_packet.get());
            if (!copy) throw HostError(kExitFailure, "out of memory");
            std::lock_guard<std::mutex> g(m_queueMutex);
            m_queue.push_back(copy);
        }
        av_packet_unref(m_packet.get());
    }

    // The null packet makes the decoder give out the frames it holds back for reordering.
    // m_inputEnded is not set here, so ReadRest can tell a stop at -t from the real end of the
    // input.
    void Drain()
    {
        m_draining = true;
        avcodec_send_packet(m_decoder.get(), nullptr);
    }

    // Returns false for an ordinary end. An input that gave no frame at all is an error, and with
    // --strict so is any damage, reported only after the last good frame was delivered.
    bool Ended()
    {
        if (m_decoded == 0 && m_decodeErrors > 0) throw Undecodable("no picture of its video decodes");
        if (m_decoded == 0)
            throw HostError(kExitInput, m_name + " holds no video frames" +
                                            (m_startPts != kNoTime ? std::string(" from the -ss time on") : std::string()));
        if (m_strict && !Damage().empty()) throw HostError(kExitInput, Damage() + " (--strict)");
        return false;
    }

    // Moves a packet of a forwarded stream to the output's times; false when
    // it is not wanted (another stream, before -ss, after -t or the end).
    bool Side(AVPacket* p)
    {
        const size_t index = static_cast<size_t>(p->stream_index);
        if (index >= m_forward.size() || !m_forward[index]) return false;
        const AVStream* s = m_input->streams[index];
        // Packet times are in their own stream's time base. An origin of 1.5 s takes 72000 ticks
        // off a stream counted in 1/48000 s.
        const int64_t shift = ToStream(m_origin, s);
        if (p->pts != AV_NOPTS_VALUE) p->pts -= shift;
        if (p->dts != AV_NOPTS_VALUE) p->dts -= shift;
        const int64_t at = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        // Without any time there is nothing to compare, so the packet is kept.
        if (at == AV_NOPTS_VALUE) return true;
        // After -ss, audio starts at the cut, not a packet before it.
        if (m_startPts != kNoTime && (at + p->duration <= 0 || (at < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)))
            return false;
        int64_t end = m_restEnd;
        if (m_end != kNoTime && m_end < end) end = m_end;
        if (end != INT64_MAX && at >= ToStream(end, s)) {
            m_reached[index] = true;
            return false;
        }
        return true;
    }

    // A forwarded stream with no packet past the end stays unmarked, and ReadRest then reads to
    // the end of the input.
    bool AllReached() const
    {
        for (size_t i = 0; i < m_forward.size(); ++i)
            if (m_forward[i] && !m_reached[i]) return false;
        return true;
    }

    // Whether a forwarded packet, in output time, starts before `end` (AV_TIME_BASE units).
    bool Before(const AVPacket* p, int64_t end) const
    {
        const int64_t at = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (end == INT64_MAX || at == AV_NOPTS_VALUE) return true;
        return at < ToStream(end, m_input->streams[p->stream_index]);
    }

    // One frame at the nominal rate: 30000/1001 in a 1/90000 time base gives 3003. At least 1, so
    // that m_nextPts advances in a coarse time base.
    int64_t DefaultDuration() const
    {
        const AVRational frame{m_format.rate.den, m_format.rate.num};
        const int64_t d = av_rescale_q(1, frame, m_stream->time_base);
        return d > 0 ? d : 1;
    }

    void Convert(uint8_t* out)
    {
        const auto format = static_cast<AVPixelFormat>(m_frame->format);
        // The frame's own tag comes before the stream's, for the range as well.
        const AVColorSpace matrix = m_frame->colorspace != AVCOL_SPC_UNSPECIFIED ? m_frame->colorspace : m_traits.matrix;
        const AVColorRange range = m_frame->color_range != AVCOL_RANGE_UNSPECIFIED ? m_frame->color_range : m_traits.range;
        // A stream whose frame size or format changes is converted to the size it started with.
        if (!m_sws || format != m_swsFormat || m_frame->width != m_swsWidth || m_frame->height != m_swsHeight ||
            matrix != m_swsMatrix || range != m_swsRange) {
            m_sws = BgrConverter(true, format, m_frame->width, m_frame->height, matrix, IsFullRange(format, range),
                                 Undecodable("cannot convert its pixel format"));
            if (m_frame->width != m_format.width || m_frame->height != m_format.height) {
                m_sws.reset(sws_getContext(m_frame->width, m_frame->height, format, m_format.width, m_format.height,
                                           AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
                if (!m_sws) throw Undecodable("cannot convert its pixel format");
            }
            m_swsFormat = format;
            m_swsWidth = m_frame->width;
            m_swsHeight = m_frame->height;
            m_swsMatrix = matrix;
            m_swsRange = range;
        }
        uint8_t* planes[4];
        int strides[4];
        BgrPlanes(out, m_format.width, m_format.height, planes, strides);
        sws_scale(m_sws.get(), m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides);
    }

    std::string m_name;
    bool m_strict = false;
    std::unique_ptr<AVFormatContext, FormatInputDeleter> m_input;
    AVStream* m_stream = nullptr;
    CodecPtr m_decoder;
    PictureTraits m_traits;
    SwsPtr m_sws;
    // What m_sws was last built for; Convert rebuilds it when any of these differ.
    AVPixelFormat m_swsFormat = AV_PIX_FMT_NONE;
    int m_swsWidth = 0, m_swsHeight = 0;
    AVColorSpace m_swsMatrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange m_swsRange = AVCOL_RANGE_UNSPECIFIED;
    FramePtr m_frame;
    PacketPtr m_packet;

    int64_t m_origin = 0;          // AV_TIME_BASE units
    int64_t m_originPts = 0;       // the same in the video's time base
    int64_t m_startPts = kNoTime;  // -ss in the video's time base
    int64_t m_end = kNoTime;       // -t as output time, AV_TIME_BASE units
    // Unlimited while the video is read; ReadRest sets it before it goes on reading, and Side then
    // applies it.
    int64_t m_restEnd = INT64_MAX;
    bool m_pastEnd = false;
    bool m_draining = false;
    bool m_inputEnded = false;
    int64_t m_decoded = 0;
    int64_t m_expected = 0;  // frames the container says it holds, when the whole of it is read
    int64_t m_decodeErrors = 0;
    int m_readError = 0;
    bool m_truncated = false;
    int64_t m_lastPts = 0;
    // Predicted time of the next frame in input timestamps, unlike m_lastPts, which has the origin
    // taken off.
    int64_t m_nextPts = 0;

    std::vector<bool> m_forward, m_reached;
    std::mutex m_queueMutex;
    // Owned packets, already in output time, oldest first; guarded by m_queueMutex.
    std::deque<AVPacket*> m_queue;
};

}  // namespace

std::unique_ptr<VideoReader> OpenFfmpegReader(const InputOptions& options)
{
    return std::make_unique<FfmpegReader>(options);
}

// The result points into the reader and is valid only as long as the reader lives. A null reader
// gives null.
SideStreams* SideStreamsOf(VideoReader* reader) { return dynamic_cast<SideStreams*>(reader); }

}  // namespace kaleidos_host
