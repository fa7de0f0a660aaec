// Output through FFmpeg: the format from -f or the output's name, the video
// encoder from -c:v or the format's own, the input's size, rate, timing,
// colours, layout and display properties kept, its other streams carried.
#include "host/encode.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "host/decode.h"
#include "host/errors.h"
#include "host/names.h"
#include "host/outfile.h"
#include "host/sidestreams.h"

namespace kaleidos_host {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The ending of `path` without the dot, in lower case, or "".
std::string Ending(const std::string& path)
{
    // A slash after the last dot means the dot belongs to a directory: "Clip.MP4" gives "mp4",
    // "out.d/clip" gives "".
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    return Lower(path.substr(dot + 1));
}

// Compares the muxer's whole name, so that Timed counts this family in whatever its flags say.
bool IsMovFamily(const AVOutputFormat* f)
{
    for (const char* n : {"mp4", "mov", "ipod", "ismv", "3gp", "3g2", "psp", "f4v"})
        if (std::strcmp(f->name, n) == 0) return true;
    return false;
}

// Whether the format keeps each frame's time; the others count frames.
bool Timed(const AVOutputFormat* f) { return (f->flags & AVFMT_VARIABLE_FPS) || IsMovFamily(f); }

// Matches the one muxer that writes pictures as separate files; image2pipe does not count.
bool IsImageFormat(const AVOutputFormat* f) { return std::strcmp(f->name, "image2") == 0; }

// Null for AV_PIX_FMT_NONE, which is why the helpers below test the result.
const AVPixFmtDescriptor* Describe(AVPixelFormat f) { return av_pix_fmt_desc_get(f); }

// Grey and grey with alpha, having at most two components, count as RGB here: they have no chroma
// for a matrix to act on. An unknown format is not RGB-like.
bool IsRgbLike(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = Describe(f);
    return d && ((d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || d->nb_components <= 2);
}

// The shifts are 1 and 1 for 4:2:0, 1 and 0 for 4:2:2, and 0 and 0 for 4:4:4.
bool IsSubsampled(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = Describe(f);
    return d && (d->log2_chroma_w > 0 || d->log2_chroma_h > 0);
}

// The deepest component decides, so yuv420p10le gives 10. An unknown format counts as 8 bits.
int Depth(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = Describe(f);
    if (!d) return 8;
    int depth = 0;
    for (int i = 0; i < d->nb_components; ++i) depth = std::max(depth, d->comp[i].depth);
    return depth;
}

// FFmpeg ends these lists with AV_PIX_FMT_NONE. A null list becomes an empty one, meaning that the
// encoder names no formats.
std::vector<AVPixelFormat> ListOf(const AVPixelFormat* list)
{
    std::vector<AVPixelFormat> v;
    if (list)
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p) v.push_back(*p);
    return v;
}

// What the encoder takes, with the pictures the output format allows.
std::vector<AVPixelFormat> Accepted(const AVCodec* codec, const AVOutputFormat* of, AVPixelFormat source)
{
    // This encoder only passes frames through, so the limit is what the Y4M muxer can describe.
    if (codec->id == AV_CODEC_ID_WRAPPED_AVFRAME && std::strcmp(of->name, "yuv4mpegpipe") == 0)
        return {AV_PIX_FMT_YUV420P,     AV_PIX_FMT_YUV422P,     AV_PIX_FMT_YUV444P,     AV_PIX_FMT_YUV411P,
                AV_PIX_FMT_GRAY8,       AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE,
                AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_YUV422P12LE, AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_GRAY16LE};
    // MJPEG as JPEG files know it: full range only.
    if (codec->id == AV_CODEC_ID_MJPEG) return {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P};
    std::vector<AVPixelFormat> list = ListOf(codec->pix_fmts);
    // Keeps the list from being empty, which Best relies on.
    if (list.empty()) list.push_back(source == AV_PIX_FMT_NONE ? AV_PIX_FMT_BGR24 : source);
    return list;
}

// `list` must not be empty, since its front is the fallback. The search needs a terminated array,
// hence the copy. The 0 says that the source's alpha is not in use, so losing it does not count
// against a format.
AVPixelFormat Best(const std::vector<AVPixelFormat>& list, AVPixelFormat source)
{
    std::vector<AVPixelFormat> terminated = list;
    terminated.push_back(AV_PIX_FMT_NONE);
    const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(terminated.data(), source, 0, nullptr);
    return best == AV_PIX_FMT_NONE ? list.front() : best;
}

// The format the encoder gets: the input's own where the encoder takes it,
// else the nearest it takes.
AVPixelFormat ChoosePixelFormat(const std::vector<AVPixelFormat>& list, AVPixelFormat source, bool image, int width,
                                int height)
{
    // Frames arrive as BGR24, so that stands in for an unknown source.
    if (source == AV_PIX_FMT_NONE) source = AV_PIX_FMT_BGR24;
    std::vector<AVPixelFormat> candidates = list;
    // Images stay RGB where the encoder can: YUV TIFFs and the like open badly.
    if (image) {
        std::vector<AVPixelFormat> rgb;
        for (AVPixelFormat f : list)
            if (IsRgbLike(f)) rgb.push_back(f);
        if (!rgb.empty()) candidates = rgb;
    }
    // Pictures made as RGB go to video as 4:2:0, which every player plays.
    if (!image && IsRgbLike(source) && width % 2 == 0 && height % 2 == 0)
        for (AVPixelFormat f : candidates)
            if (f == AV_PIX_FMT_YUV420P) return f;
    // A yuv420p10le source gets yuv420p10le if that is among the candidates, and otherwise the one
    // that loses least.
    return Best(candidates, source);
}

// The same depth without chroma subsampling, for odd sizes 4:2:0 cannot code.
AVPixelFormat Unsubsampled(const std::vector<AVPixelFormat>& list, AVPixelFormat chosen)
{
    std::vector<AVPixelFormat> full;
    for (AVPixelFormat f : list)
        if (!IsSubsampled(f)) full.push_back(f);
    // AV_PIX_FMT_NONE tells OpenEncoder that this encoder offers no way to keep an odd size.
    return full.empty() ? AV_PIX_FMT_NONE : Best(full, chosen);
}

// Goes to stderr because stdout may be carrying the video.
void Note(const std::string& text, bool quiet)
{
    if (!quiet) std::fprintf(stderr, "kaleidos: %s\n", text.c_str());
}

// Accepts only the exact name of a muxer; for anything else the names of all muxers are gathered
// so the error can suggest one.
const AVOutputFormat* FindMuxer(const std::string& name)
{
    const AVOutputFormat* f = av_guess_format(name.c_str(), nullptr, nullptr);
    if (f && std::strcmp(f->name, name.c_str()) == 0) return f;
    std::vector<std::string> names;
    void* it = nullptr;
    while ((f = av_muxer_iterate(&it))) names.push_back(f->name);
    throw HostError(kExitUsage, "-f " + name + ": FFmpeg knows no output format of that name" + Suggestion(name, names));
}

// The constructor opens format, encoder and other streams and writes the header. Write converts,
// encodes and muxes one frame. Finish flushes the encoder, appends the rest of the other streams
// and writes the trailer, and Commit makes the result final. They have to be called in that order.
// A writer destroyed without Commit removes the pictures of a sequence.
class FfmpegWriter final : public VideoWriter {
public:
    FfmpegWriter(const OutputOptions& o, const FrameFormat& f, SideStreams* side)
        : m_options(o), m_name(o.path == "-" ? "standard output" : o.path), m_format(f), m_side(side)
    {
        // Comes first because it also sets m_sequence and m_singleImage, which the steps below go
        // by.
        const AVOutputFormat* of = ChooseFormat();
        std::string url;
        if (o.path == "-") {
            url = "pipe:1";
        } else if (m_sequence) {
            // Each picture of a sequence is its own complete file.
            char first[4096];
            // The pattern is filled in with 1, the muxer's first number, so f%03d.png is tested as
            // f001.png. A result of 0 means success here.
            if (av_get_frame_filename2(first, sizeof first, o.path.c_str(), 1, 0) == 0)
                RefuseExisting(first, o.overwrite);
            url = "file:" + o.path;
        } else {
            m_file = std::make_unique<PendingFile>(o.path, o.overwrite);
            m_file->CloseFd();  // FFmpeg opens it by name
            url = "file:" + m_file->WritePath();
        }
        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, of, nullptr, url.c_str());
        if (rc < 0 || !raw) throw Unwritable(AvError(rc));
        m_output.reset(raw);
        if (IsImageFormat(of)) {
            // With "update" the muxer writes to the one name given; without it, it expects a
            // numbered pattern. "atomic_writing" has each picture written under a temporary name
            // and then renamed.
            av_opt_set(raw->priv_data, "update", m_sequence ? "0" : "1", 0);
            if (m_sequence) av_opt_set(raw->priv_data, "atomic_writing", "1", 0);
        }
        // Deeper YUV in Y4M is FFmpeg's own extension of the format.
        if (std::strcmp(of->name, "yuv4mpegpipe") == 0) raw->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
        // A format that counts frames would turn the shift of audio that
        // starts early (AAC's priming) into a missing video frame.
        if (!Timed(of)) raw->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        if (side) {
            av_dict_copy(&raw->metadata, side->Context()->metadata, 0);
            CopyChapters();
        }

        // Needs the chosen format for the codec and its flags, and leaves m_encoder, m_matrix and
        // m_fullRange for the steps below.
        OpenEncoder(of);
        AVStream* stream = avformat_new_stream(raw, nullptr);
        if (!stream) throw HostError(kExitFailure, "out of memory");
        stream->time_base = m_encoder->time_base;
        stream->avg_frame_rate = m_encoder->framerate;
        stream->r_frame_rate = m_encoder->framerate;
        stream->sample_aspect_ratio = m_encoder->sample_aspect_ratio;
        // Has to follow the opening of the encoder, which creates the extradata that goes into the
        // header.
        rc = avcodec_parameters_from_context(stream->codecpar, m_encoder.get());
        if (rc < 0) throw Unwritable(AvError(rc));
        if (side) KeepDisplayProperties(stream);
        m_stream = stream;
        // Must come before the header, after which a muxer takes no new streams. Picture files
        // have no room for other streams.
        if (side && !m_singleImage && !m_sequence) m_sides = std::make_unique<SideOutput>(raw, *side, o, m_name);

        // Muxers with this flag, image2 among them, open their files themselves.
        if (!(of->flags & AVFMT_NOFILE)) {
            rc = avio_open(&raw->pb, url.c_str(), AVIO_FLAG_WRITE);
            if (rc < 0) throw Unwritable(AvError(rc));
        }
        rc = avformat_write_header(raw, nullptr);
        // Formats such as mp4 have to seek back while writing, and it is at the header that they
        // refuse a pipe.
        if (rc < 0 && o.path == "-")
            throw Unwritable(AvError(rc) + " (" + of->name + " cannot be written to a pipe; -f matroska, nut or mpegts can)");
        if (rc < 0) throw Unwritable(AvError(rc));

        m_frame = NewFrame();
        m_frame->format = m_encoder->pix_fmt;
        m_frame->width = f.width;
        m_frame->height = f.height;
        rc = av_frame_get_buffer(m_frame.get(), 0);
        if (rc < 0) throw HostError(kExitFailure, "out of memory");
        // The matrix and range are those Configure tagged the encoder with, so the pixels match
        // their tags.
        m_sws = BgrConverter(false, m_encoder->pix_fmt, f.width, f.height, m_matrix, m_fullRange,
                             Unwritable(std::string("cannot convert to ") + av_get_pix_fmt_name(m_encoder->pix_fmt)));
        m_packet = NewPacket();
        // A view of the filter's frames, for swscale.
        m_bgr = NewFrame();
        m_bgr->format = AV_PIX_FMT_BGR24;
        m_bgr->width = f.width;
        m_bgr->height = f.height;
    }

    ~FfmpegWriter() override
    {
        // The side output was built on the raw output context, so it goes before the context does.
        m_sides.reset();
        m_output.reset();
        // A failed sequence leaves none of its pictures.
        if (!m_committed && m_sequence)
            for (int64_t i = 1; i <= m_written; ++i) {
                // Pictures are numbered from 1 and m_written is raised before encoding, so the one
                // that failed is covered too. Names that were never created make unlink fail,
                // which is ignored.
                char name[4096];
                if (av_get_frame_filename2(name, sizeof name, m_options.path.c_str(), static_cast<int>(i), 0) == 0)
                    ::unlink(name);
            }
    }

    // `pts` is in the time base of the format given to the constructor. The pixels are only needed
    // during the call.
    void Write(const uint8_t* frame, int64_t pts) override
    {
        // Packets met while this frame was being read go in first, so the muxer can interleave
        // them without holding much video back.
        TakeSidePackets();
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a new one in that case instead of overwriting it.
        int rc = av_frame_make_writable(m_frame.get());
        if (rc < 0) throw HostError(kExitFailure, "out of memory");
        int strides[4];
        BgrPlanes(frame, m_format.width, m_format.height, m_bgr->data, strides);
        m_bgr->linesize[0] = strides[0];
        rc = sws_scale_frame(m_sws.get(), m_frame.get(), m_bgr.get());
        if (rc < 0) throw Unwritable(AvError(rc));
        int64_t t = av_rescale_q(pts, AVRational{m_format.timeBase.num, m_format.timeBase.den}, m_encoder->time_base);
        // Encoders need rising times, and a coarser time base can merge two. At 30 frames a
        // second, times 0, 3000 and 4000 in 1/90000 s round to 0, 1 and 1, and the last becomes 2.
        if (m_written > 0 && t <= m_lastPts) t = m_lastPts + 1;
        m_lastPts = t;
        m_frame->pts = t;
        // The end of this frame, not its start, so that the other streams run as long as the last
        // picture is shown.
        m_endUs = av_rescale_q(t + FrameTicks(), m_encoder->time_base, AV_TIME_BASE_Q);
        ++m_written;
        Encode(m_frame.get());
    }

    // The encoder is flushed first because it may hold back frames. The other streams then run to
    // the end of the video, and the trailer comes last, as it can hold an index of everything
    // written.
    void Finish() override
    {
        Encode(nullptr);
        if (m_sides) {
            m_side->ReadRest(m_endUs, [&](AVPacket* p) { m_sides->Take(p); });
            m_sides->Flush();
        }
        const int rc = av_write_trailer(m_output.get());
        if (rc < 0) throw Unwritable(AvError(rc));
        // Dropping the context closes the file, so Commit acts on a complete one.
        m_sides.reset();
        m_output.reset();
    }

    // Call after Finish. There is no m_file for a pipe or a sequence; for a sequence the flag
    // alone keeps the destructor from deleting the pictures.
    void Commit() override
    {
        if (m_file) m_file->Commit();
        m_committed = true;
    }

private:
    HostError Unwritable(const std::string& why) const { return HostError(kExitOutput, "cannot write " + m_name + ": " + why); }

    // -f goes before the name's ending. "-" has no ending, so standard output needs -f.
    const AVOutputFormat* ChooseFormat()
    {
        const std::string& path = m_options.path;
        const AVOutputFormat* of = nullptr;
        if (!m_options.format.empty()) {
            of = FindMuxer(m_options.format);
        } else {
            const std::string ending = Ending(path);
            if (ending.empty())
                throw HostError(kExitUsage, "cannot tell the format of " + m_name + " from its name; give one with -f");
            // A .webp of one picture, not an animation.
            of = av_guess_format(ending == "webp" ? "image2" : nullptr, path.c_str(), nullptr);
            if (!of)
                throw HostError(kExitOutput, "cannot write " + m_name + ": FFmpeg knows no format that ends in ." + ending +
                                                 "; name one with -f");
        }
        if (IsImageFormat(of)) {
            m_sequence = av_filename_number_test(path.c_str()) != 0;
            m_singleImage = !m_sequence;
        }
        // Such formats are devices and the like, with no file to write. image2 carries the flag
        // too, but only because it opens its files itself.
        if ((of->flags & AVFMT_NOFILE) && !IsImageFormat(of))
            throw HostError(kExitUsage, std::string("-f ") + of->name + " writes no file kaleidos can make");
        return of;
    }

    void CopyChapters()
    {
        const AVFormatContext* in = m_side->Context();
        if (in->nb_chapters == 0) return;
        AVFormatContext* out = m_output.get();
        out->chapters = static_cast<AVChapter**>(av_calloc(in->nb_chapters, sizeof(AVChapter*)));
        if (!out->chapters) throw HostError(kExitFailure, "out of memory");
        for (unsigned i = 0; i < in->nb_chapters; ++i) {
            const AVChapter* c = in->chapters[i];
            auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!copy) throw HostError(kExitFailure, "out of memory");
            // Chapters follow the video to output time: with the origin at 10 s, one that starts
            // at 12 s starts at 2 s.
            const int64_t shift = av_rescale_q(m_side->Origin(), AV_TIME_BASE_Q, c->time_base);
            copy->id = c->id;
            copy->time_base = c->time_base;
            copy->start = c->start - shift;
            copy->end = c->end - shift;
            av_dict_copy(&copy->metadata, c->metadata, 0);
            // Counted up one by one, so that if a later allocation throws, freeing the context
            // releases just the chapters already in place.
            out->chapters[out->nb_chapters++] = copy;
        }
    }

    // The video's rotation, mastering and 3-D properties go with it.
    void KeepDisplayProperties(AVStream* stream)
    {
        const AVStream* in = m_side->Context()->streams[m_side->VideoIndex()];
        for (int i = 0; i < in->nb_side_data; ++i) {
            const AVPacketSideData& sd = in->side_data[i];
            switch (sd.type) {
                case AV_PKT_DATA_DISPLAYMATRIX:
                case AV_PKT_DATA_STEREO3D:
                case AV_PKT_DATA_SPHERICAL:
                case AV_PKT_DATA_MASTERING_DISPLAY_METADATA:
                case AV_PKT_DATA_CONTENT_LIGHT_LEVEL: {
                    // The stream owns this memory. If it cannot be had, the property is left out
                    // and writing goes on.
                    uint8_t* data = av_stream_new_side_data(stream, sd.type, sd.size);
                    if (data) std::memcpy(data, sd.data, sd.size);
                    break;
                }
                default: break;
            }
        }
        av_dict_copy(&stream->metadata, in->metadata, 0);
        // Tags that named the input's encoding are not this one's.
        av_dict_set(&stream->metadata, "encoder", nullptr, 0);
        // A null value deletes the entry.
        av_dict_set(&stream->metadata, "handler_name", nullptr, 0);
        stream->disposition = in->disposition;
    }

    // Encoders in the order OpenEncoder should try them. One named with -c:v stands alone;
    // otherwise the format's usual codec leads and more widely usable ones follow.
    std::vector<const AVCodec*> Candidates(const AVOutputFormat* of)
    {
        std::vector<const AVCodec*> list;
        if (!m_options.videoCodec.empty()) {
            const std::string& name = m_options.videoCodec;
            if (name == "copy")
                throw HostError(kExitUsage, "-c:v copy: the effect changes the pictures, so the video is encoded again; "
                                            "name an encoder, or leave -c:v out");
            const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
            if (!codec) {
                // The name may be that of a codec instead of an encoder: "h264" names no encoder
                // here but leads to whichever one FFmpeg has for that codec.
                const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
                if (d) codec = avcodec_find_encoder(d->id);
            }
            if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
                std::vector<std::string> names;
                void* it = nullptr;
                for (const AVCodec* c; (c = av_codec_iterate(&it));)
                    if (av_codec_is_encoder(c) && c->type == AVMEDIA_TYPE_VIDEO) names.push_back(c->name);
                throw HostError(kExitUsage, "-c:v " + name + ": FFmpeg has no video encoder of that name" + Suggestion(name, names));
            }
            if (!FormatTakes(of, codec->id))
                throw HostError(kExitUsage, "-c:v " + name + ": " + m_name + " (" + of->name + ") cannot hold " +
                                                avcodec_get_name(codec->id) + " video");
            list.push_back(codec);
            return list;
        }
        // The path counts as well as the format: for image2, a name ending in .png gives PNG.
        const AVCodecID id = av_guess_codec(of, nullptr, m_options.path.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
        if (id == AV_CODEC_ID_NONE) throw Unwritable(std::string(of->name) + " holds no video");
        // Puts the named library ahead of whichever encoder FFmpeg would pick for the codec.
        if (id == AV_CODEC_ID_H264) list.push_back(avcodec_find_encoder_by_name("libx264"));
        if (id == AV_CODEC_ID_WEBP) list.push_back(avcodec_find_encoder_by_name("libwebp"));
        list.push_back(avcodec_find_encoder(id));
        // MPEG-1 codes only a few frame rates; MPEG-2 in the same stream codes more.
        if (id == AV_CODEC_ID_MPEG1VIDEO) list.push_back(avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO));
        // MPEG-4 is the last resort, and only where the container is known to take it; the query
        // returns 1 for yes, 0 for no and a negative value when it cannot tell.
        if (!IsImageFormat(of) && id != AV_CODEC_ID_MPEG4 && avformat_query_codec(of, AV_CODEC_ID_MPEG4, FF_COMPLIANCE_NORMAL) == 1)
            list.push_back(avcodec_find_encoder(AV_CODEC_ID_MPEG4));
        // Lookups give null for encoders this FFmpeg was built without. An encoder may be in the
        // list twice, which at worst repeats a failed try.
        std::vector<const AVCodec*> found;
        for (const AVCodec* c : list)
            if (c) found.push_back(c);
        if (found.empty()) throw Unwritable(std::string("FFmpeg has no encoder for ") + avcodec_get_name(id));
        return found;
    }

    // When any of these is set, OpenEncoder does not move on to another encoder, where the same
    // number could mean something else.
    bool UserTuned() const
    {
        const OutputOptions& o = m_options;
        return !o.crf.empty() || !o.bitrate.empty() || !o.preset.empty() || !o.quality.empty();
    }

    // Applies -crf, -b:v, -preset and -q:v; a usage error when the encoder has no such option.
    void Tune(AVCodecContext* ctx, const AVCodec* codec)
    {
        auto set = [&](const char* flag, const char* option, const std::string& value) {
            if (value.empty()) return;
            // Searching the children reaches the encoder's private options, such as crf and
            // preset, besides the general ones like b.
            const AVOption* opt = av_opt_find(ctx, option, nullptr, 0, AV_OPT_SEARCH_CHILDREN);
            if (!opt)
                throw HostError(kExitUsage, std::string(flag) + ": the " + codec->name + " encoder has no such setting");
            const int rc = av_opt_set(ctx, option, value.c_str(), AV_OPT_SEARCH_CHILDREN);
            if (rc == AVERROR(ERANGE)) {
                char range[96];
                std::snprintf(range, sizeof range, "%g to %g", opt->min, opt->max);
                throw HostError(kExitUsage, std::string(flag) + " " + value + " is outside " + range + " for " + codec->name);
            }
            if (rc < 0) throw HostError(kExitUsage, std::string(flag) + " " + value + ": " + codec->name + " takes no such value");
        };
        set("-crf", "crf", m_options.crf);
        set("-b:v", "b", m_options.bitrate);
        set("-preset", "preset", m_options.preset);
        if (!m_options.quality.empty()) {
            char* end = nullptr;
            // The whole text has to be a number, so "5x" is refused. Writing the range test as a
            // negation refuses NaN as well.
            const double q = std::strtod(m_options.quality.c_str(), &end);
            if (end == m_options.quality.c_str() || *end != '\0' || !(q >= 0 && q <= 1000))
                throw HostError(kExitUsage, "-q:v " + m_options.quality + " is not a quality (a number, lower is better)");
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            // FFmpeg holds quality in lambda units, 118 to a step, so -q:v 3 becomes 354.
            ctx->global_quality = static_cast<int>(FF_QP2LAMBDA * q);
        }
    }

    // Quality no worse than FFmpeg's own default, better where that default
    // is a low fixed bit rate.
    static void DefaultQuality(AVCodecContext* ctx, const AVCodec* codec)
    {
        // A fixed quantiser of 3, or 2 for MJPEG, takes the place of the bit rate. Codecs not
        // listed keep their encoder's own default.
        switch (codec->id) {
            case AV_CODEC_ID_MPEG4:
            case AV_CODEC_ID_MPEG1VIDEO:
            case AV_CODEC_ID_MPEG2VIDEO:
            case AV_CODEC_ID_MSMPEG4V3:
            case AV_CODEC_ID_H263P:
            case AV_CODEC_ID_FLV1:
                ctx->flags |= AV_CODEC_FLAG_QSCALE;
                ctx->global_quality = FF_QP2LAMBDA * 3;
                break;
            case AV_CODEC_ID_MJPEG:
                ctx->flags |= AV_CODEC_FLAG_QSCALE;
                ctx->global_quality = FF_QP2LAMBDA * 2;
                break;
            default: break;
        }
    }

    // Builds an unopened context and also sets m_matrix, m_fullRange and the interlacing fields.
    // OpenEncoder may call it several times; the last call is the one for the encoder that opened,
    // so the fields agree with it.
    CodecPtr Configure(const AVCodec* codec, const AVOutputFormat* of, AVPixelFormat pixfmt)
    {
        const PictureTraits traits = m_side ? m_side->Traits() : PictureTraits{};
        CodecPtr ctx = NewCodec(codec);
        ctx->width = m_format.width;
        ctx->height = m_format.height;
        ctx->pix_fmt = pixfmt;
        const AVRational rate{m_format.rate.num, m_format.rate.den};
        ctx->framerate = rate;
        // Formats that count frames get one tick a frame; the others keep the
        // input's times exactly, gaps and all.
        const bool timed = Timed(of);
        const AVRational inputBase{m_format.timeBase.num, m_format.timeBase.den};
        // The MPEG-1 and MPEG-2 encoders work at a fixed rate, and MPEG-4 cannot store a time base
        // finer than 1/65535. An input in 1/90000 s therefore gets one tick a frame there, while
        // mp4 with H.264 keeps 1/90000.
        const bool grid = !timed || codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO ||
                          (codec->id == AV_CODEC_ID_MPEG4 && inputBase.den > 65535);
        ctx->time_base = grid ? av_inv_q(rate) : inputBase;
        // A zero aspect means unknown and is written as square pixels.
        ctx->sample_aspect_ratio = traits.sampleAspect.num > 0 ? traits.sampleAspect : AVRational{1, 1};
        ctx->thread_count = 0;
        // Formats such as mp4 and Matroska keep the codec's headers once, in the file's header,
        // instead of repeating them in the packets.
        if (of->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        // Colours as the input has them: the same matrix and range for the
        // conversion back, and the same tags.
        const bool yuv = !IsRgbLike(pixfmt);
        const bool sourceYuv = !IsRgbLike(traits.pixelFormat);
        // The range of an RGB source says nothing about the YUV made from it, so it is passed on
        // only from a YUV source.
        m_fullRange = IsFullRange(pixfmt, sourceYuv ? traits.range : AVCOL_RANGE_UNSPECIFIED);
        m_matrix = traits.matrix;
        if (yuv) {
            ctx->colorspace = traits.matrix;
            // Limited range is tagged only if the source stated a range; otherwise the tag stays
            // open instead of claiming something the input did not.
            ctx->color_range = m_fullRange ? AVCOL_RANGE_JPEG : sourceYuv && traits.range != AVCOL_RANGE_UNSPECIFIED
                                                                     ? AVCOL_RANGE_MPEG
                                                                     : AVCOL_RANGE_UNSPECIFIED;
            ctx->chroma_sample_location = traits.chromaLocation;
        }
        ctx->color_primaries = traits.primaries;
        ctx->color_trc = traits.transfer;
        if (traits.fieldOrder != AV_FIELD_UNKNOWN && traits.fieldOrder != AV_FIELD_PROGRESSIVE) {
            ctx->field_order = traits.fieldOrder;
            // These make the encoder treat the two fields separately; Encode marks each frame to
            // match.
            ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
            m_interlaced = true;
            m_topFirst = traits.fieldOrder == AV_FIELD_TT || traits.fieldOrder == AV_FIELD_TB;
        } else if (traits.fieldOrder == AV_FIELD_PROGRESSIVE) {
            ctx->field_order = AV_FIELD_PROGRESSIVE;
        }
        // Comes before Tune so that a -q:v from the user replaces the quality set here.
        DefaultQuality(ctx.get(), codec);
        Tune(ctx.get(), codec);
        return ctx;
    }

    // Tries the candidates in turn until one opens and stores it in m_encoder. The reason of the
    // last failure is the one reported.
    void OpenEncoder(const AVOutputFormat* of)
    {
        const AVPixelFormat source = m_side ? m_side->Traits().pixelFormat : AV_PIX_FMT_BGR24;
        // GIF and WebP come from muxers of their own but are treated as images too, so RGB formats
        // are preferred for them.
        const bool image = IsImageFormat(of) || std::strcmp(of->name, "gif") == 0 || std::strcmp(of->name, "webp") == 0;
        std::string why;
        for (const AVCodec* codec : Candidates(of)) {
            const std::vector<AVPixelFormat> accepted = Accepted(codec, of, source);
            AVPixelFormat pixfmt;
            if (!m_options.pixelFormat.empty()) {
                // An unknown name gives AV_PIX_FMT_NONE, which is not in the accepted list, so it
                // ends in the same error as a format the encoder does not take.
                pixfmt = av_get_pix_fmt(m_options.pixelFormat.c_str());
                std::vector<std::string> names;
                bool known = false;
                for (AVPixelFormat f : accepted) {
                    names.push_back(av_get_pix_fmt_name(f));
                    known = known || f == pixfmt;
                }
                if (!known)
                    throw HostError(kExitUsage, "-pix_fmt " + m_options.pixelFormat + ": " + codec->name + " takes " + Listed(names));
            } else {
                pixfmt = ChoosePixelFormat(accepted, source, image, m_format.width, m_format.height);
            }
            // An odd size that 4:2:0 cannot code is kept by coding without
            // subsampling: at once for the codecs known to need even sizes
            // (their encoders leak when refusing), else when the encoder refuses.
            const bool odd = m_format.width % 2 != 0 || m_format.height % 2 != 0;
            // At 641x480 a choice of yuv420p may become yuv444p. A format given with -pix_fmt is
            // not changed.
            const bool mayPromote = odd && IsSubsampled(pixfmt) && m_options.pixelFormat.empty();
            const AVPixelFormat full = mayPromote ? Unsubsampled(accepted, pixfmt) : AV_PIX_FMT_NONE;
            const bool evenOnly = codec->id == AV_CODEC_ID_H264 || codec->id == AV_CODEC_ID_HEVC;
            AVPixelFormat chosen = full != AV_PIX_FMT_NONE && evenOnly ? full : pixfmt;
            CodecPtr ctx = Configure(codec, of, chosen);
            int rc = avcodec_open2(ctx.get(), codec, nullptr);
            if (rc < 0 && full != AV_PIX_FMT_NONE && chosen != full) {
                chosen = full;
                // A context whose opening failed cannot be opened again, so a new one is
                // configured.
                ctx = Configure(codec, of, chosen);
                rc = avcodec_open2(ctx.get(), codec, nullptr);
            }
            if (rc >= 0 && chosen != pixfmt)
                Note("the odd size " + std::to_string(m_format.width) + "x" + std::to_string(m_format.height) +
                         " is kept by writing " + av_get_pix_fmt_name(chosen) + " (" + codec->name + " codes " +
                         av_get_pix_fmt_name(pixfmt) + " only at even sizes)",
                     m_options.quiet);
            if (rc >= 0) {
                SayWhatWasReduced(source, ctx->pix_fmt, codec);
                m_encoder = std::move(ctx);
                return;
            }
            why = std::string(codec->name) + ": " + AvError(rc);
            // Another encoder would not honour what was asked for, so with explicit options the
            // first failure is final.
            if (UserTuned() || !m_options.videoCodec.empty() || !m_options.pixelFormat.empty())
                throw Unwritable(why + " (with the options given)");
        }
        throw Unwritable(why);
    }

    // Speaks up only when depth is lost, as when a 10-bit input goes to an encoder limited to 8
    // bits. An unknown source format has no depth to compare.
    void SayWhatWasReduced(AVPixelFormat source, AVPixelFormat written, const AVCodec* codec) const
    {
        if (source == AV_PIX_FMT_NONE) return;
        const int from = Depth(source), to = Depth(written);
        if (to < from)
            Note("the " + std::to_string(from) + "-bit input is written with " + std::to_string(to) + " bits as " +
                     av_get_pix_fmt_name(written) + " (" + codec->name + " takes nothing deeper)",
                 m_options.quiet);
    }

    // One frame in encoder ticks: 1 where the time base is one frame, 40 for 25 frames a second in
    // 1/1000 s. It is at least 1, so the video's end lies after its last frame.
    int64_t FrameTicks() const
    {
        const int64_t d = av_rescale_q(1, av_inv_q(m_encoder->framerate), m_encoder->time_base);
        return d > 0 ? d : 1;
    }

    // m_sides exists only if m_side does, so the one test covers both. The packet is emptied after
    // each turn because NextPacket needs a blank one.
    void TakeSidePackets()
    {
        if (!m_sides) return;
        while (m_side->NextPacket(m_packet.get())) {
            m_sides->Take(m_packet.get());
            av_packet_unref(m_packet.get());
        }
    }

    // A null frame starts the flush, and the loop then runs until the encoder reports its end.
    // After an ordinary frame it stops when the encoder wants more input, which may be before any
    // packet came out.
    void Encode(AVFrame* frame)
    {
        if (frame && m_interlaced) {
            frame->interlaced_frame = 1;
            frame->top_field_first = m_topFirst;
        }
        int rc = avcodec_send_frame(m_encoder.get(), frame);
        if (rc < 0) throw Unwritable(AvError(rc));
        for (;;) {
            rc = avcodec_receive_packet(m_encoder.get(), m_packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) throw Unwritable(AvError(rc));
                // avformat_write_header may have replaced the stream's time base with one the
                // format prefers, so the two can differ.
                av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next
            // receive.
            rc = av_interleaved_write_frame(m_output.get(), m_packet.get());
            if (rc < 0) throw Unwritable(AvError(rc));
        }
    }

    struct OutputDeleter {
        void operator()(AVFormatContext* c) const
        {
            // avformat_free_context does not close the file. Formats with the flag manage their
            // own, so only one opened with avio_open is closed here.
            if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
            avformat_free_context(c);
        }
    };

    OutputOptions m_options;
    std::string m_name;
    FrameFormat m_format;
    // Not owned, and null for a source without side streams. It has to stay alive until Finish,
    // which still reads from it.
    SideStreams* m_side;
    bool m_sequence = false;
    bool m_singleImage = false;
    // Members are destroyed in reverse order: m_sides, then m_output, which closes the file, then
    // m_file. That order matters when the constructor throws, since the destructor's body does not
    // run then.
    std::unique_ptr<PendingFile> m_file;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_output;
    std::unique_ptr<SideOutput> m_sides;
    CodecPtr m_encoder;
    AVStream* m_stream = nullptr;
    // Set by Configure and used for building m_sws.
    AVColorSpace m_matrix = AVCOL_SPC_UNSPECIFIED;
    bool m_fullRange = false;
    bool m_interlaced = false;
    bool m_topFirst = false;
    FramePtr m_frame;
    FramePtr m_bgr;
    PacketPtr m_packet;
    SwsPtr m_sws;
    // Frames handed to Write, which is also the highest picture number of a sequence.
    int64_t m_written = 0;
    // In the encoder's time base; Write keeps the next time above it.
    int64_t m_lastPts = 0;
    int64_t m_endUs = 0;
    bool m_committed = false;
};

}  // namespace

// Gives 1 for a single picture file and -1 for no limit: "out.png" holds one frame, "f%03d.png"
// any number. A format that is unknown here gives -1 without an error; the writer reports it when
// it is opened.
int64_t ImageFrameLimit(const OutputOptions& options)
{
    const AVOutputFormat* of = nullptr;
    if (!options.format.empty()) {
        of = av_guess_format(options.format.c_str(), nullptr, nullptr);
    } else {
        const std::string ending = Ending(options.path);
        if (!ending.empty()) of = av_guess_format(ending == "webp" ? "image2" : nullptr, options.path.c_str(), nullptr);
    }
    return of && IsImageFormat(of) && !av_filename_number_test(options.path.c_str()) ? 1 : -1;
}

// The writer keeps a pointer into `source`, so the source must outlive the writing. A null source,
// or one without side streams, gives an output with the video alone.
std::unique_ptr<VideoWriter> OpenFfmpegWriter(const OutputOptions& options, const FrameFormat& format, VideoReader* source)
{
    return std::make_unique<FfmpegWriter>(options, format, source ? SideStreamsOf(source) : nullptr);
}

}  // namespace kaleidos_host
