/*
 * Carries the input's streams other than the processed video into the output file. The constructor
 * decides for each stream whether it is copied, converted to the format's own codec, reduced to a
 * metadata tag or dropped, and tells the user which. Packets then go by input stream index to a
 * Stream object, which either restamps and writes them or runs them through a decoder and an
 * encoder. All of them write through the one output context, so the streams must be set up before
 * its header is written. Flush comes after the last packet and writes what the converters still
 * hold.
 */
#include "host/sidestreams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "host/errors.h"

namespace kaleidos_host {

namespace {

// Formats without a codec table of their own: what they carry, besides video.
bool TableTakes(const char* format, AVCodecID codec)
{
    static const AVCodecID ts[] = {AV_CODEC_ID_AAC,          AV_CODEC_ID_AAC_LATM,     AV_CODEC_ID_MP2,
                                   AV_CODEC_ID_MP3,          AV_CODEC_ID_AC3,          AV_CODEC_ID_EAC3,
                                   AV_CODEC_ID_DTS,          AV_CODEC_ID_TRUEHD,       AV_CODEC_ID_OPUS,
                                   AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT, AV_CODEC_ID_TIMED_ID3,
                                   AV_CODEC_ID_SMPTE_KLV};
    static const AVCodecID ps[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3,
                                   AV_CODEC_ID_AC3, AV_CODEC_ID_DTS, AV_CODEC_ID_PCM_DVD};
    auto in = [codec](const auto& list) {
        for (AVCodecID c : list)
            if (c == codec) return true;
        return false;
    };
    // The names are compared exactly, against FFmpeg's short names of its output formats.
    if (std::strcmp(format, "mpegts") == 0) return in(ts);
    if (std::strcmp(format, "mpeg") == 0 || std::strcmp(format, "vob") == 0) return in(ps);
    return false;
}

const char* TypeName(AVMediaType type)
{
    switch (type) {
        case AVMEDIA_TYPE_VIDEO: return "video";
        case AVMEDIA_TYPE_AUDIO: return "audio";
        case AVMEDIA_TYPE_SUBTITLE: return "subtitle";
        case AVMEDIA_TYPE_ATTACHMENT: return "attachment";
        // Everything else, the unknown type included, is reported as data.
        default: return "data";
    }
}

void Note(const std::string& text, bool quiet)
{
    // Messages go to standard error, so they cannot mix with an output written to standard output.
    if (!quiet) std::fprintf(stderr, "kaleidos: %s\n", text.c_str());
}

// Copying the codec parameters does not bring these along: they belong to the stream, not to its
// codec.
void CopyStreamExtras(const AVStream* from, AVStream* to)
{
    av_dict_copy(&to->metadata, from->metadata, 0);
    to->disposition = from->disposition;
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData& sd = from->side_data[i];
        uint8_t* data = av_stream_new_side_data(to, sd.type, sd.size);
        // When there is no memory for an entry, just that entry is left out and the stream is
        // still copied.
        if (data) std::memcpy(data, sd.data, sd.size);
    }
}

HostError OutputError(const std::string& name, const std::string& why)
{
    return HostError(kExitOutput, "cannot write " + name + ": " + why);
}

}  // namespace

bool FormatTakes(const AVOutputFormat* format, AVCodecID codec)
{
    // The answer is 1 for yes, 0 for no and negative when the format cannot tell. Only the last
    // case goes on to the table and then to the format's default codecs.
    const int q = avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL);
    if (q >= 0) return q == 1;
    if (TableTakes(format->name, codec)) return true;
    // Otherwise only what the format writes by default.
    return codec == format->video_codec || codec == format->audio_codec || codec == format->subtitle_codec;
}

// One output stream fed from one input stream.
struct SideOutput::Stream {
    // The streams are deleted through pointers to this base.
    virtual ~Stream() = default;
    virtual void Take(AVPacket* p) = 0;
    // A copied stream holds nothing back, so by default there is nothing to do.
    virtual void Flush() {}

    // These are filled in after construction, by Converter for a converting stream and by the
    // SideOutput constructor for a copied one. The three pointers are borrowed: the contexts
    // behind them must outlive this object.
    AVFormatContext* output = nullptr;
    const AVStream* in = nullptr;
    AVStream* out = nullptr;
    std::string name;  // of the output, for messages

    // Writes a packet whose times count in units of `from`. The output's time base is looked up
    // for each packet because writing the header may change it. A pts of 48000 in 1/48000 becomes
    // 90000 in 1/90000.
    void Write(AVPacket* p, AVRational from)
    {
        av_packet_rescale_ts(p, from, out->time_base);
        p->stream_index = out->index;
        // The byte position was that in the input and means nothing in the output.
        p->pos = -1;
        // The muxer takes over the packet's data and leaves the packet blank, so the caller can
        // use it again.
        const int rc = av_interleaved_write_frame(output, p);
        if (rc < 0) throw OutputError(name, AvError(rc));
    }
};

namespace {

struct CopiedStream final : SideOutput::Stream {
    void Take(AVPacket* p) override { Write(p, in->time_base); }
};

// Decodes packets and writes what `encoder` makes of them.
struct Converted : SideOutput::Stream {
    // The derived Open calls OpenDecoder first, creates and sets up the encoder from what the
    // decoder reports, and then calls OpenEncoder.
    CodecPtr decoder, encoder;
    PacketPtr packet = NewPacket();

    void OpenDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder(in->codecpar->codec_id);
        if (!codec) throw OutputError(name, std::string("FFmpeg cannot decode ") + avcodec_get_name(in->codecpar->codec_id));
        decoder = NewCodec(codec);
        avcodec_parameters_to_context(decoder.get(), in->codecpar);
        // Without this the decoder would not know the unit of the packet times, which subtitle
        // decoding needs to give its times in microseconds.
        decoder->pkt_timebase = in->time_base;
        const int rc = avcodec_open2(decoder.get(), codec, nullptr);
        if (rc < 0) throw OutputError(name, AvError(rc));
    }
    void OpenEncoder(const AVCodec* codec)
    {
        // Formats such as MP4 keep the codec's setup data in the file header instead of the
        // packets. The encoder has to know that before it is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(encoder.get(), codec, nullptr);
        if (rc < 0) throw OutputError(name, std::string(codec->name) + ": " + AvError(rc));
        // Copied only after opening, since that is when the encoder has produced its setup data
        // and settled its parameters.
        rc = avcodec_parameters_from_context(out->codecpar, encoder.get());
        if (rc < 0) throw OutputError(name, AvError(rc));
        out->time_base = encoder->time_base;
    }
};

struct ConvertedAudio final : Converted {
    // swr_free wants the address of the pointer, hence the small function around it.
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> resampler{nullptr, [](SwrContext* s) { swr_free(&s); }};
    std::unique_ptr<AVAudioFifo, void (*)(AVAudioFifo*)> fifo{nullptr, av_audio_fifo_free};
    FramePtr decoded = NewFrame();
    FramePtr converted = NewFrame();
    FramePtr chunk = NewFrame();
    // Where the next chunk for the encoder starts: at 48000 Hz, 96000 is two seconds. It stays
    // unset until a decoded frame has a timestamp or the first chunk goes out.
    int64_t nextPts = AV_NOPTS_VALUE;  // in samples of the output rate

    void Open(const AVCodec* codec)
    {
        OpenDecoder();
        encoder = NewCodec(codec);
        const int inRate = decoder->sample_rate > 0 ? decoder->sample_rate : 48000;
        int rate = inRate;
        if (codec->supported_samplerates) {
            // Picks the supported rate closest to the input's; the list ends with 0. For 22050 and
            // a list of 48000, 44100 and 32000, the distances are 25950, 22050 and 9950, so 32000
            // wins. On a tie the earlier entry stays.
            rate = codec->supported_samplerates[0];
            for (const int* r = codec->supported_samplerates; *r; ++r)
                if (std::abs(*r - inRate) < std::abs(rate - inRate)) rate = *r;
        }
        encoder->sample_rate = rate;
        // The encoder's first sample format is the fallback; the decoder's own replaces it when
        // the encoder lists it.
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : decoder->sample_fmt;
        if (codec->sample_fmts)
            for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
                if (*f == decoder->sample_fmt) encoder->sample_fmt = *f;
        AVChannelLayout layout = decoder->ch_layout;
        // Audio that does not say how many channels it has is encoded as stereo.
        if (layout.nb_channels <= 0) av_channel_layout_default(&layout, 2);
        if (codec->ch_layouts) {
            // An identical layout wins, then the first with the same number of channels, then the
            // first in the list. A 5.1 layout with side speakers thus becomes one with back
            // speakers if that is the only one with six channels. The list ends with an entry of
            // no channels.
            const AVChannelLayout* pick = &codec->ch_layouts[0];
            for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
                if (av_channel_layout_compare(l, &layout) == 0 ||
                    (l->nb_channels == layout.nb_channels && pick->nb_channels != layout.nb_channels))
                    pick = l;
            layout = *pick;
        }
        av_channel_layout_copy(&encoder->ch_layout, &layout);
        // One tick is one sample, which lets nextPts advance by plain sample counts.
        encoder->time_base = AVRational{1, rate};
        OpenEncoder(codec);

        SwrContext* swr = nullptr;
        // The output side comes first in the arguments, then the input side. It is set up after
        // OpenEncoder, so it converts to what the opened encoder really takes.
        int rc = swr_alloc_set_opts2(&swr, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                     &decoder->ch_layout, decoder->sample_fmt, inRate, 0, nullptr);
        if (rc < 0 || !swr || (rc = swr_init(swr)) < 0) {
            swr_free(&swr);
            throw OutputError(name, "cannot resample its audio: " + AvError(rc));
        }
        resampler.reset(swr);
        // 4096 samples is just the starting size; the queue grows when more is written.
        fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 4096));
        if (!fifo) throw HostError(kExitFailure, "out of memory");
    }

    void Take(AVPacket* p) override
    {
        // A packet that does not decode is skipped, as a player would.
        if (avcodec_send_packet(decoder.get(), p) < 0) return;
        // Emptying the decoder after each packet makes room for the next one.
        Receive();
    }

    // Empties the stages in the order the samples pass them: decoder, resampler, queue, encoder.
    // In another order, samples released by an earlier stage would reach one that is already
    // finished.
    void Flush() override
    {
        // A null packet tells the decoder that the input is over and makes it release the frames
        // it holds back.
        avcodec_send_packet(decoder.get(), nullptr);
        Receive();
        Resample(nullptr);
        Drain(true);
        Encode(nullptr);
    }

    void Receive()
    {
        // Ends at the first result that is not a frame, whether the decoder wants more input, is
        // finished or failed.
        while (avcodec_receive_frame(decoder.get(), decoded.get()) == 0) {
            // Only the first known timestamp sets the start; from there on the position is counted
            // in samples. A first pts of 90000 in 1/90000 becomes 48000 at 48000 Hz.
            if (nextPts == AV_NOPTS_VALUE && decoded->pts != AV_NOPTS_VALUE)
                nextPts = av_rescale_q(decoded->pts, in->time_base, encoder->time_base);
            Resample(decoded.get());
            av_frame_unref(decoded.get());
            Drain(false);
        }
    }

    // Converts one decoded frame and queues the result; a null frame fetches the samples the
    // resampler still holds.
    void Resample(const AVFrame* frame)
    {
        // Clearing the frame also clears its format, so the three fields are set again each time.
        // With no buffer in the frame, the resampler allocates one of the right size.
        av_frame_unref(converted.get());
        converted->sample_rate = encoder->sample_rate;
        converted->format = encoder->sample_fmt;
        av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
        int rc = swr_convert_frame(resampler.get(), converted.get(), frame);
        if (rc < 0) throw OutputError(name, "cannot resample its audio: " + AvError(rc));
        // The resampler may keep all samples for later and return none.
        if (converted->nb_samples > 0 &&
            av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->extended_data), converted->nb_samples) < 0)
            throw HostError(kExitFailure, "out of memory");
    }

    // Hands the encoder frames of the size it takes; at the end also the rest.
    void Drain(bool last)
    {
        // Encoders such as PCM report no frame size and take whatever is queued; the others need
        // exactly frame_size samples, except in the last chunk.
        const bool anySize = encoder->frame_size <= 0 || (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        for (;;) {
            const int have = av_audio_fifo_size(fifo.get());
            int n = anySize ? have : encoder->frame_size;
            // With a frame size of 1024 and 2500 samples queued, two chunks go out and 452 samples
            // wait. At the end those 452 go out as a short chunk. An empty queue returns even
            // then, so no empty frame is sent.
            if (have == 0 || (have < n && !last)) return;
            if (n > have) n = have;
            // The encoder may keep a reference to the previous chunk, so each one gets a buffer of
            // its own.
            av_frame_unref(chunk.get());
            chunk->nb_samples = n;
            chunk->format = encoder->sample_fmt;
            chunk->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(chunk.get(), 0) < 0) throw HostError(kExitFailure, "out of memory");
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(chunk->extended_data), n);
            // No decoded frame had a timestamp so far, so the audio starts at zero.
            if (nextPts == AV_NOPTS_VALUE) nextPts = 0;
            chunk->pts = nextPts;
            nextPts += n;
            Encode(chunk.get());
        }
    }

    // Sends one frame and writes every packet that is ready; a null frame makes the encoder finish
    // and release its last packets.
    void Encode(const AVFrame* frame)
    {
        int rc = avcodec_send_frame(encoder.get(), frame);
        if (rc < 0 && rc != AVERROR_EOF) throw OutputError(name, AvError(rc));
        while ((rc = avcodec_receive_packet(encoder.get(), packet.get())) == 0) Write(packet.get(), encoder->time_base);
        // Wanting more input and being finished are the two normal ways for the loop to end.
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) throw OutputError(name, AvError(rc));
    }
};

// Text subtitles from one text codec to another (mov_text, SubRip, ASS, WebVTT).
struct ConvertedSubtitles final : Converted {
    // Room for one encoded subtitle, 1,048,576 bytes, used again for each.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);

    void Open(const AVCodec* codec)
    {
        OpenDecoder();
        encoder = NewCodec(codec);
        // Microseconds, the unit in which the decoder gives a subtitle's pts.
        encoder->time_base = AV_TIME_BASE_Q;
        if (decoder->subtitle_header && decoder->subtitle_header_size > 0) {
            // The header holds the styles that the text encoders need when they open, so it is
            // copied before OpenEncoder. The extra zero byte ends it as a string. It is allocated
            // with FFmpeg's allocator because the codec context frees it.
            encoder->subtitle_header = static_cast<uint8_t*>(av_mallocz(decoder->subtitle_header_size + 1));
            if (!encoder->subtitle_header) throw HostError(kExitFailure, "out of memory");
            std::memcpy(encoder->subtitle_header, decoder->subtitle_header, decoder->subtitle_header_size);
            encoder->subtitle_header_size = decoder->subtitle_header_size;
        }
        OpenEncoder(codec);
    }

    void Take(AVPacket* p) override
    {
        AVSubtitle sub{};
        int got = 0;
        // A packet that fails to decode or holds no subtitle is passed over.
        if (avcodec_decode_subtitle2(decoder.get(), &sub, &got, p) < 0 || !got) return;
        // The encoders want the shown time folded into the start.
        if (sub.pts != AV_NOPTS_VALUE) {
            // A pts of 5,000,000 with display times 200 and 2200 ms becomes 5,200,000 with 0 and
            // 2000, so the end time is now the length shown.
            sub.pts += av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
            sub.end_display_time -= sub.start_display_time;
            sub.start_display_time = 0;
        }
        const int size = avcodec_encode_subtitle(encoder.get(), buffer.data(), static_cast<int>(buffer.size()), &sub);
        // Both are saved before avsubtitle_free, which clears the structure.
        const int64_t pts = sub.pts;
        const uint32_t shown = sub.end_display_time;
        avsubtitle_free(&sub);
        // Without encoded bytes or a time there is no packet to write.
        if (size <= 0 || pts == AV_NOPTS_VALUE) return;
        av_packet_unref(packet.get());
        if (av_new_packet(packet.get(), size) < 0) throw HostError(kExitFailure, "out of memory");
        std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
        // Subtitles are not reordered, so decoding and display times are the same.
        packet->pts = packet->dts = pts;
        packet->duration = av_rescale_q(shown, AVRational{1, 1000}, AV_TIME_BASE_Q);
        Write(packet.get(), AV_TIME_BASE_Q);
    }
};

bool IsTextSubtitle(AVCodecID id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    // An id without a descriptor counts as not text; bitmap subtitles such as DVB's have one but
    // lack this property.
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

// A converting stream of `output` fed from `in`, encoding with the format's own `codec`.
template <class T>
std::unique_ptr<T> Converter(AVFormatContext* output, const AVStream* in, const std::string& name, AVCodecID codec)
{
    auto c = std::make_unique<T>();
    c->output = output;
    c->in = in;
    c->name = name;
    // The stream has to exist before Open, because OpenEncoder stores the codec parameters and
    // time base in it.
    c->out = avformat_new_stream(output, nullptr);
    if (!c->out) throw HostError(kExitFailure, "out of memory");
    // The constructor below calls this only after checking that the encoder exists.
    c->Open(avcodec_find_encoder(codec));
    return c;
}

}  // namespace

SideOutput::SideOutput(AVFormatContext* output, SideStreams& input, const OutputOptions& options,
                       const std::string& name)
{
    const AVFormatContext* in = input.Context();
    const AVOutputFormat* of = output->oformat;
    // ".webm", or the format's name when the output has no ending
    const size_t dot = options.path.rfind('.');
    // "out.webm" gives ".webm". In "a.b/out" the last dot belongs to a directory, so the format's
    // name is used, as it is when the user chose the format.
    const std::string kind = dot != std::string::npos && options.path.find('/', dot) == std::string::npos && options.format.empty()
                                 ? options.path.substr(dot)
                                 : std::string(of->name);
    std::vector<int> forwarded;
    // One slot for each input stream, so Take can index by the packet's stream number. Slots of
    // streams that are not forwarded stay empty.
    m_streams.resize(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* s = in->streams[i];
        if (static_cast<int>(i) == input.VideoIndex()) continue;
        const AVMediaType type = s->codecpar->codec_type;
        const AVCodecID id = s->codecpar->codec_id;
        // A stream FFmpeg has no codec for goes by its tag: "tmcd".
        char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
        if (id == AV_CODEC_ID_NONE && s->codecpar->codec_tag) av_fourcc_make_string(fourcc, s->codecpar->codec_tag);
        const std::string label = std::string(TypeName(type)) + " stream " + std::to_string(i) + " (" +
                                  (fourcc[0] ? fourcc : avcodec_get_name(id)) + ")";
        const AVDictionaryEntry* timecode = av_dict_get(s->metadata, "timecode", nullptr, 0);
        // Only audio and subtitles have a codec to convert to; other types are copied, kept as a
        // timecode or dropped.
        const AVCodecID own = type == AVMEDIA_TYPE_AUDIO ? of->audio_codec
                              : type == AVMEDIA_TYPE_SUBTITLE ? of->subtitle_codec
                                                              : AV_CODEC_ID_NONE;
        std::string why;
        std::unique_ptr<Stream> stream;
        // The order of the tests matters: the user's choices come first, and copying comes before
        // converting, so a stream is encoded again only when the format does not take its codec.
        if (type == AVMEDIA_TYPE_AUDIO && options.noAudio) {
            why = "dropped (-an)";
        } else if (type == AVMEDIA_TYPE_SUBTITLE && options.noSubtitles) {
            // Cover art is stored as a video stream too, but it is marked as an attached picture
            // and goes on to the codec test below.
            why = "dropped (-sn)";
        } else if (type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            why = "dropped: only one video stream is processed";
        } else if (id != AV_CODEC_ID_NONE && FormatTakes(of, id)) {
            stream = std::make_unique<CopiedStream>();
            why = "copied";
        } else if (type == AVMEDIA_TYPE_AUDIO && own != AV_CODEC_ID_NONE && avcodec_find_encoder(own)) {
            stream = Converter<ConvertedAudio>(output, s, name, own);
            why = std::string("converted to ") + avcodec_get_name(own) + " (" + kind + " takes no " + avcodec_get_name(id) + ")";
        } else if (type == AVMEDIA_TYPE_SUBTITLE && own != AV_CODEC_ID_NONE && IsTextSubtitle(id) && IsTextSubtitle(own) &&
                   avcodec_find_encoder(own)) {
            stream = Converter<ConvertedSubtitles>(output, s, name, own);
            why = std::string("converted to ") + avcodec_get_name(own) + " (" + kind + " takes no " + avcodec_get_name(id) + ")";
        } else if (own == AV_CODEC_ID_NONE && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE)) {
            why = "dropped: " + kind + " holds no " + TypeName(type);
        } else if (id == AV_CODEC_ID_NONE && timecode) {
            // QuickTime's timecode track: the format writes one from the tag.
            av_dict_set(&output->metadata, "timecode", timecode->value, AV_DICT_DONT_OVERWRITE);
            why = std::string("kept as the timecode ") + timecode->value + " in the metadata";
        } else if (id == AV_CODEC_ID_NONE) {
            why = "dropped: FFmpeg cannot read it";
        } else {
            why = "dropped: " + kind + " takes no " + avcodec_get_name(id) + " " + TypeName(type);
        }
        Note(label + ": " + why, options.quiet);
        // A timecode kept as metadata ends here as well, since it needs no packets.
        if (!stream) continue;
        stream->output = output;
        stream->in = s;
        stream->name = name;
        // A converter has made its output stream already; a copied stream gets its own here.
        if (!stream->out) {
            stream->out = avformat_new_stream(output, nullptr);
            if (!stream->out) throw HostError(kExitFailure, "out of memory");
            const int rc = avcodec_parameters_copy(stream->out->codecpar, s->codecpar);
            if (rc < 0) throw OutputError(name, AvError(rc));
            // The input's tag stays only where this format knows it for the same codec.
            const unsigned tag = s->codecpar->codec_tag;
            // Tags differ between formats, and a wrong one can make the muxer refuse the stream.
            // With 0 it chooses its own.
            if (!of->codec_tag || av_codec_get_id(of->codec_tag, tag) != id) stream->out->codecpar->codec_tag = 0;
            // Only a suggestion to the muxer, which may settle on another time base with the
            // header.
            stream->out->time_base = s->time_base;
            stream->out->sample_aspect_ratio = s->sample_aspect_ratio;
            CopyStreamExtras(s, stream->out);
        } else {
            // The encoder has already filled in the codec parameters and time base, so just the
            // description and flags come from the input.
            av_dict_copy(&stream->out->metadata, s->metadata, 0);
            stream->out->disposition = s->disposition;
        }
        forwarded.push_back(static_cast<int>(i));
        m_streams[i] = std::move(stream);
    }
    // The reader is told which streams have a slot filled here, next to the video it reads itself.
    input.Forward(forwarded);
}

// Defined here because deleting the streams needs the full definition of Stream, which is in this
// file.
SideOutput::~SideOutput() = default;

void SideOutput::Take(AVPacket* packet)
{
    const size_t i = static_cast<size_t>(packet->stream_index);
    // Packets of streams without a slot are ignored. A negative index turns into a huge unsigned
    // number and fails the range test.
    if (i < m_streams.size() && m_streams[i]) m_streams[i]->Take(packet);
}

// To be called once, after the last Take: a decoder or encoder that has been flushed accepts no
// more input.
void SideOutput::Flush()
{
    for (auto& s : m_streams)
        if (s) s->Flush();
}

}  // namespace kaleidos_host
