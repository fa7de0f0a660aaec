// The command as a video tool: every kind of output FFmpeg users reach for,
// the input's streams, timing, size, colours and display properties kept,
// damaged and piped inputs, and outputs that never destroy anything.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <set>

#include "run.h"

namespace {

// Adds a clip with three kinds of stream and readers that turn FFmpeg's printed reports into
// values. The readers give an empty or zero result when the tool prints nothing, so a broken
// output file fails the comparison in the test.
class VideoTest : public HostTest {
protected:
    // 64x48 at 10 fps, 12 frames: H.264 video, AAC audio, mov_text subtitles.
    void MakeFullClip(const std::string& name)
    {
        // The subtitle runs from 0.2 to 0.8 seconds, well inside the 1.2 seconds of the clip.
        ASSERT_EQ(Sh("printf '1\\n00:00:00,200 --> 00:00:00,800\\nHello\\n' > subs.srt").code, 0);
        // The -map options fix the order as video 0, audio 1, subtitle 2, and the messages the
        // tests look for quote these numbers. At 10 frames a second, -t 1.2 gives the 12 frames.
        const RunResult r = Sh(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=sample_rate=44100 -i subs.srt "
            "-map 0:v -map 1:a -map 2:s -t 1.2 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s mov_text " +
            name);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    // "video:h264 audio:aac": the streams of `name` in order.
    std::string Streams(const std::string& name) const
    {
        const RunResult r = Sh("ffprobe -v error -show_entries stream=index,codec_type,codec_name -of csv=p=0 " + name);
        std::string out;
        std::set<std::string> seen;  // MPEG-TS lists its streams again under its program
        std::stringstream s(r.out);
        for (std::string line; std::getline(s, line);) {
            while (!line.empty() && line.back() == ',') line.pop_back();
            // ffprobe prints the fields in its own order, index, name, type, whatever order was
            // asked for. The line "0,h264,video" has its commas at 1 and 6, and becomes
            // "video:h264".
            const size_t a = line.find(','), b = line.find(',', a + 1);
            // Lines with fewer than three fields are skipped, and so is an index met before.
            if (a == std::string::npos || b == std::string::npos || !seen.insert(line.substr(0, a)).second) continue;
            out += (out.empty() ? "" : " ") + line.substr(b + 1) + ":" + line.substr(a + 1, b - a - 1);
        }
        return out;
    }
    // Frame times of the first video stream counted from its first frame.
    std::vector<double> RelativeTimes(const std::string& name) const
    {
        std::vector<double> t;
        for (const std::string& s : FrameTimes(name)) t.push_back(std::stod(s));
        // Runs from the back so that t[0] keeps the start time until all others have been shifted:
        // 1.4 and 1.5 become 0 and 0.1. Going forward would set t[0] to zero first and leave the
        // rest as they were. With no frames the loop does not run.
        for (size_t i = t.size(); i-- > 0;) t[i] -= t[0];
        return t;
    }
    // ffprobe fills in nb_read_frames only with -count_frames, which decodes the stream, so this
    // counts real frames and not what a header claims.
    int Frames(const std::string& name) const
    {
        // The leading zero turns an empty answer into 0 where stoi would throw, and leaves a
        // number such as 12 unchanged.
        return std::stoi("0" + Probe(name, "stream=nb_read_frames -count_frames"));
    }
    // PSNR of `a` against `b` as FFmpeg's psnr filter measures it.
    double Psnr(const std::string& a, const std::string& b) const
    {
        // FFmpeg logs the result on stderr at its normal level, so this call neither silences it
        // nor leaves stderr out of the pipe.
        const RunResult r = Sh("ffmpeg -i " + a + " -i " + b + " -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.]*'");
        // "average:" is 8 characters long, and the number follows. If FFmpeg fails, grep prints
        // nothing and the result is 0, which no lower bound in the tests accepts.
        return r.out.size() > 8 ? std::stod(r.out.substr(8)) : 0;
    }
};

// One row of the table of outputs. The output text is pasted into a shell command, which is how a
// row can carry options. A row that leaves out the last field gets true.
struct OutputCase {
    const char* output;   // with the options of the row
    const char* streams;  // as Streams() names them
    int frames;
    const char* note;     // a line stderr must hold, or ""
    bool timed = true;    // whether each frame carries its time (MPEG-PS packs several under one)
};

// Runs the same clip through one output after another and compares each with what the input itself
// reports, so the expected times are measured and not written down.
TEST_F(VideoTest, EveryOutputKindHoldsTheInputsFramesTimesAndStreams)
{
    MakeFullClip("in.mp4");
    const std::vector<double> times = RelativeTimes("in.mp4");
    // Every comparison of times below rests on this list, so the test stops here if the clip came
    // out wrong.
    ASSERT_EQ(times.size(), 12u);
    const OutputCase cases[] = {
        {"out.mp4", "video:h264 audio:aac subtitle:mov_text", 12, "audio stream 1 (aac): copied"},
        {"out.mov", "video:h264 audio:aac subtitle:mov_text", 12, ""},
        {"out.mkv", "video:h264 audio:aac subtitle:ass", 12, "subtitle stream 2 (mov_text): converted to ass"},
        {"out.webm", "video:vp9 audio:opus subtitle:webvtt", 12, "audio stream 1 (aac): converted to opus"},
        {"out.avi", "video:mpeg4 audio:aac", 12, "subtitle stream 2 (mov_text): dropped"},
        {"out.ts", "video:mpeg2video audio:aac", 12, ""},
        {"out.mpg", "video:mpeg2video audio:mp2", 12, "converted to mp2", false},
        {"out.nut", "video:mpeg4 audio:aac", 12, ""},
        {"out.y4m", "video:rawvideo", 12, "audio stream 1 (aac): dropped: .y4m holds no audio"},
        {"out.gif", "video:gif", 12, ""},
        {"out -f matroska", "video:h264 audio:aac subtitle:ass", 12, ""},
        {"out.mkv -an -sn", "video:h264", 12, "audio stream 1 (aac): dropped (-an)"},
        {"out.png", "video:png", 1, "out.png holds the first frame only"},
        {"out.jpg", "video:mjpeg", 1, ""},
        {"out.bmp", "video:bmp", 1, ""},
        {"out.tiff", "video:tiff", 1, ""},
        {"out.webp", "video:webp", 1, ""},
    };
    for (const OutputCase& c : cases) {
        const std::string output = c.output;
        // Takes the name without the options: "out.mkv -an -sn" gives "out.mkv". Without a space,
        // find returns npos and the whole text is kept.
        const std::string file = output.substr(0, output.find(' '));
        // Several rows write out.mkv, and an existing output is refused without -y, so the file of
        // an earlier row has to go first.
        const RunResult r = Sh("rm -f " + file + " && $KALEIDOS apply lens -i in.mp4 -o " + output);
        ASSERT_EQ(r.code, 0) << output << ": " << r.err;
        // An empty note is found in any text, so such rows do not check stderr.
        EXPECT_NE(r.err.find(c.note), std::string::npos) << output << ": " << r.err;
        EXPECT_EQ(Streams(file), c.streams) << output;
        // Only the first five characters count, the length of "64,48"; anything printed for
        // further streams is ignored.
        EXPECT_EQ(Probe(file, "stream=width,height").substr(0, 5), "64,48") << output;
        EXPECT_EQ(Frames(file), c.frames) << output;
        // A single picture has no times to compare, and the MPEG-PS row is marked as not timed.
        if (c.frames > 1 && c.timed) {
            const std::vector<double> got = RelativeTimes(file);
            // Both lists are indexed together below, so their lengths have to agree first.
            ASSERT_EQ(got.size(), times.size()) << output;
            // Containers round times to clocks of their own, Matroska usually to whole
            // milliseconds. The 2 ms allowed are small against the 100 ms between frames, so a
            // shifted or repeated frame still fails.
            for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], times[i], 0.002) << output << " frame " << i;
        }
    }
    // A numbered name is a sequence of pictures, one a frame.
    const RunResult seq = Sh("$KALEIDOS apply lens -i in.mp4 -o 'f_%03d.png'");
    ASSERT_EQ(seq.code, 0) << seq.err;
    // Numbering starts at 1, so the twelve frames are f_001.png to f_012.png, and a thirteenth
    // file would mean a frame too many.
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f_%03d.png", i);
        EXPECT_EQ(Probe(name, "stream=codec_name,width,height"), "png,64,48") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("f_013.png")));
}

// First come the commands that must be refused, with the input and the old file checked after
// each, then those that may replace a file because -y was given.
TEST_F(VideoTest, OutputsThatWouldDestroyAFileAreRefused)
{
    MakeClip("in.mkv", 32, 24, 3, "-c:v ffv1");
    const std::string original = Read(Path("in.mkv"));
    // link.mkv and hard.mkv are the input under other names, so comparing the names as text would
    // not find them out.
    ASSERT_EQ(Sh("ln -s in.mkv link.mkv && ln in.mkv hard.mkv && printf OLD > old.mp4").code, 0);
    // The first three rows give -y and are refused all the same: permission to replace a file does
    // not extend to the input.
    const struct {
        const char* command;
        const char* message;
    } refused[] = {
        {"-i in.mkv -o in.mkv -y", "the output in.mkv is the input in.mkv"},
        {"-i in.mkv -o link.mkv -y", "is the input"},
        {"-i link.mkv -o hard.mkv -y", "is the input"},
        {"-i in.mkv -o old.mp4", "old.mp4 exists; give -y to replace it"},
        {"-i in.mkv -o old.mp4 -n", "old.mp4 exists"},
        {"-i in.mkv -o old.mp4 -n -y", "contradict"},
    };
    for (const auto& c : refused) {
        const RunResult r = Sh(std::string("$KALEIDOS apply lens ") + c.command);
        EXPECT_EQ(r.code, 2) << c.command << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << ": " << r.err;
        // Compared inside EXPECT_TRUE, so a mismatch does not print two binary files.
        EXPECT_TRUE(Read(Path("in.mkv")) == original) << c.command;
        EXPECT_EQ(Read(Path("old.mp4")), "OLD") << c.command;
    }
    // -y replaces; through a link the file it points to is replaced, keeping its mode.
    ASSERT_EQ(Sh("$KALEIDOS apply lens -i in.mkv -o old.mp4 -y").code, 0);
    EXPECT_EQ(Probe("old.mp4", "stream=codec_name"), "h264");
    // The old file gets a mode of its own, 640, so that a freshly made file with default
    // permissions would be noticed.
    ASSERT_EQ(Sh("printf OLD > target.mkv && chmod 640 target.mkv && ln -s target.mkv out.mkv").code, 0);
    const RunResult r = Sh("$KALEIDOS apply lens -i in.mkv -o out.mkv -y");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(Path("out.mkv")));
    // Counted under the target's name, which shows that the frames went through the link.
    EXPECT_EQ(Frames("target.mkv"), 3);
    struct stat st{};
    ASSERT_EQ(::stat(Path("target.mkv").c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// With yuv420p a chroma sample covers two pixels each way, so an odd width or height leaves a last
// sample only half used. Rounding the size to an even number would show in the probed width and
// height.
TEST_F(VideoTest, OddSizesComeOutExactly)
{
    for (const char* size : {"33x17", "641x479"}) {
        const std::string s = size;
        // stoi stops at the "x", so "33x17" gives 33, and the text after the "x" gives 17.
        const int w = std::stoi(s), h = std::stoi(s.substr(s.find('x') + 1));
        MakeClip("in.mkv", w, h, 2, "-c:v ffv1 -pix_fmt yuv420p");
        for (const char* out : {"out.mp4", "out.mkv", "out.webm", "out.avi", "out.png", "out.jpg"}) {
            // The second size writes to the same names as the first, hence the -y.
            const RunResult r = Sh(std::string("$KALEIDOS apply rain -y -i in.mkv -o ") + out);
            ASSERT_EQ(r.code, 0) << size << " " << out << ": " << r.err;
            EXPECT_EQ(Probe(out, "stream=width,height"), std::to_string(w) + "," + std::to_string(h)) << size << " " << out;
        }
        ASSERT_EQ(Sh("$KALEIDOS apply rain -y -i in.mkv -o out.bgr").code, 0);
        // Raw output is bare pixels with no header and no row padding: two frames of 33x17 at 3
        // bytes a pixel make 3366 bytes. A row of 33 pixels takes 99 bytes, so padding to a
        // multiple of four would change the total.
        EXPECT_EQ(std::filesystem::file_size(Path("out.bgr")), size_t{2} * w * h * 3) << size;
    }
}

// With the effect off the command is a trip through BGR24 and back: it must
// lose no more than FFmpeg's own trip through BGR24 does, on either matrix.
TEST_F(VideoTest, EffectOffIsAsFaithfulAsFfmpegsOwnTripThroughBgr)
{
    // Each round makes a clip in one matrix, sends it through the command and through FFmpeg's own
    // BGR24 conversion, and measures both results against the clip. All files use the lossless
    // FFV1, so the loss measured comes from the conversions.
    for (const char* matrix : {"bt601", "bt709"}) {
        // FFmpeg's colour tags name the BT.601 case smpte170m, while its scale filter takes bt601.
        const std::string m = matrix, tag = m == "bt709" ? "bt709" : "smpte170m";
        const RunResult make = Sh("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=10 -frames:v 5 -vf "
                                  "scale=out_color_matrix=" + m + ":out_range=tv,format=yuv420p -colorspace " + tag +
                                  " -color_primaries " + tag + " -color_trc " + tag + " -color_range tv -c:v ffv1 in.mkv");
        ASSERT_EQ(make.code, 0) << make.err;
        const RunResult ours = Sh("$KALEIDOS apply lens -y --set Enabled=off -i in.mkv -c:v ffv1 -o ours.mkv");
        ASSERT_EQ(ours.code, 0) << ours.err;
        const RunResult ref = Sh("ffmpeg -v error -y -i in.mkv -vf scale=in_color_matrix=" + m +
                                 ":in_range=tv,format=bgr24,scale=out_color_matrix=" + m +
                                 ":out_range=tv,format=yuv420p -c:v ffv1 ref.mkv");
        ASSERT_EQ(ref.code, 0) << ref.err;
        const double bar = Psnr("ref.mkv", "in.mkv"), got = Psnr("ours.mkv", "in.mkv");
        // Guards the reference itself: Psnr gives 0 when the measurement fails, and against a bar
        // of 0 any result would pass.
        EXPECT_GT(bar, 40) << matrix;
        // The small margin absorbs rounding in the printed figures.
        EXPECT_GE(got, bar - 0.001) << matrix;
        EXPECT_EQ(Probe("ours.mkv", "stream=pix_fmt,color_range,color_space,color_transfer,color_primaries"),
                  "yuv420p,tv," + tag + "," + tag + "," + tag)
            << matrix;
    }
}

// Builds the input in two steps: the first encodes interlaced 10-bit 4:2:2 with the top field
// first, the second copies that stream unchanged and adds the rotation.
TEST_F(VideoTest, RotationFieldOrderLayoutAndDepthAreKept)
{
    const RunResult make = Sh("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 4 -c:v libx264 "
                              "-pix_fmt yuv422p10le -flags +ildct+ilme -field_order tt plain.mp4 && "
                              "ffmpeg -v error -y -i plain.mp4 -c copy -metadata:s:v:0 rotate=90 in.mp4");
    ASSERT_EQ(make.code, 0) << make.err;
    const RunResult r = Sh("$KALEIDOS apply maze -i in.mp4 -o out.mp4");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Probe("out.mp4", "stream=pix_fmt,field_order"), "yuv422p10le,tt");
    // Looks through the full stream listing, since the rotation is not among the fields Probe asks
    // for above.
    EXPECT_NE(Sh("ffprobe -v error -show_streams out.mp4").out.find("rotation=90"), std::string::npos);
    // An encoder without the depth says so.
    const RunResult avi = Sh("$KALEIDOS apply maze -i in.mp4 -o out.avi");
    // Losing depth is worth a message but is no error, so the exit code stays 0.
    ASSERT_EQ(avi.code, 0) << avi.err;
    EXPECT_NE(avi.err.find("the 10-bit input is written with 8 bits"), std::string::npos) << avi.err;
}

// A MOV timecode sits in a data stream of its own, here stream 2. The command reports it as kept,
// and both the stream and its value are looked for in the output.
TEST_F(VideoTest, AProResMovKeepsItsAudioAndTimecode)
{
    const RunResult make = Sh("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine -t 0.4 "
                              "-c:v prores_ks -c:a pcm_s16le -timecode 01:00:00:00 in.mov");
    ASSERT_EQ(make.code, 0) << make.err;
    const RunResult mov = Sh("$KALEIDOS apply lens -i in.mov -o out.mov");
    ASSERT_EQ(mov.code, 0) << mov.err;
    EXPECT_NE(mov.err.find("data stream 2 (tmcd): kept as the timecode 01:00:00:00"), std::string::npos) << mov.err;
    // The 32 characters end right after "data:", so the codec name of the timecode stream is left
    // out of the comparison.
    EXPECT_EQ(Streams("out.mov").substr(0, 32), "video:h264 audio:pcm_s16le data:");
    EXPECT_EQ(Probe("out.mov", "stream_tags=timecode"), "01:00:00:00");
    // 0.4 seconds at 25 frames a second make 10 frames.
    EXPECT_EQ(Frames("out.mov"), 10);
    // MP4 takes no PCM: the audio becomes AAC.
    const RunResult mp4 = Sh("$KALEIDOS apply lens -i in.mov -o out.mp4");
    ASSERT_EQ(mp4.code, 0) << mp4.err;
    EXPECT_EQ(Streams("out.mp4").substr(0, 20), "video:h264 audio:aac");
}

// With +faststart the index stands at the front of the file, so the first two thirds still open
// and still announce 100 frames, though the data of the later ones is gone.
TEST_F(VideoTest, ACutFileGivesEveryFrameThatDecodesAndSaysHowManyWereLost)
{
    const RunResult make = Sh("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 100 -c:v libx264 "
                              "-pix_fmt yuv420p -movflags +faststart full.mp4 && "
                              "head -c $(( $(stat -c %s full.mp4) * 2 / 3 )) full.mp4 > cut.mp4");
    ASSERT_EQ(make.code, 0) << make.err;
    // framecrc prints one line for each decoded frame, starting with the stream number and a
    // comma, and its header lines start with "#". Counting the lines that begin with "0," tells
    // how many frames FFmpeg itself gets out of the file.
    const int decodable = std::stoi(Sh("ffmpeg -v quiet -i cut.mp4 -f framecrc - | grep -c '^0,'").out);
    // Both bounds are needed for the test to mean anything: a good part must decode, and something
    // must be lost.
    ASSERT_GT(decodable, 20);
    ASSERT_LT(decodable, 100);
    const RunResult r = Sh("$KALEIDOS apply lens -i cut.mp4 -o out.mkv");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Frames("out.mkv"), decodable);
    // With 66 frames decoded the text would be "66 of 100 frames decoded, 34 lost".
    const std::string counted = std::to_string(decodable) + " of 100 frames decoded, " + std::to_string(100 - decodable) + " lost";
    EXPECT_NE(r.err.find("warning: cut.mp4 is damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(counted), std::string::npos) << r.err;
    // With --strict the same damage is an error, and no partial file may stay behind.
    const RunResult strict = Sh("$KALEIDOS apply lens -i cut.mp4 -o strict.mkv --strict");
    EXPECT_EQ(strict.code, 3) << strict.err;
    EXPECT_FALSE(std::filesystem::exists(Path("strict.mkv")));
}

// A pipe cannot be rewound, so whatever is read to find out the format must still reach the
// decoder; the count of 10 shows that no frame went missing.
TEST_F(VideoTest, PipesAndImageSequencesAreProbedAndCut)
{
    MakeClip("in.mkv", 32, 24, 10, "-c:v ffv1 -pix_fmt yuv420p");
    for (const char* format : {"yuv4mpegpipe", "matroska", "nut"}) {
        const RunResult r = Sh(std::string("ffmpeg -v error -i in.mkv -f ") + format + " - | $KALEIDOS apply dizzy -i - -o out.mkv -y");
        ASSERT_EQ(r.code, 0) << format << ": " << r.err;
        EXPECT_EQ(Frames("out.mkv"), 10) << format;
    }
    ASSERT_EQ(Sh("mkdir seq && ffmpeg -v error -i in.mkv seq/f%03d.png").code, 0);
    // Pictures carry no frame rate, so --rate supplies it, and the probe below expects it back as
    // 5/1.
    const RunResult seq = Sh("$KALEIDOS apply dizzy -i 'seq/f%03d.png' --rate 5 -o seq.mkv");
    ASSERT_EQ(seq.code, 0) << seq.err;
    EXPECT_EQ(Frames("seq.mkv"), 10);
    EXPECT_EQ(Probe("seq.mkv", "stream=r_frame_rate"), "5/1");
    // -ss and -t pick a stretch of the input in seconds; --frames counts.
    const struct {
        const char* options;
        int frames;
    } cuts[] = {{"-ss 0.3", 7}, {"-t 0.4", 4}, {"-ss 0.2 -t 0.5", 5}, {"-ss 00:00:00.5 --frames 2", 2}};
    for (const auto& c : cuts) {
        const RunResult r = Sh(std::string("$KALEIDOS apply lens -y -i in.mkv -o cut.mkv ") + c.options);
        ASSERT_EQ(r.code, 0) << c.options << ": " << r.err;
        EXPECT_EQ(Frames("cut.mkv"), c.frames) << c.options;
        // A cut output starts its own clock at zero instead of keeping the time it had in the
        // input.
        EXPECT_EQ(FrameTimes("cut.mkv").front(), "0.000000") << c.options;
    }
}

// Each mistake must give its exit code and a single line of text, and leave no output behind. Code
// 2 stands for the command line, 3 for an input that yields nothing, 5 for an effect that cannot
// take the frames.
TEST_F(VideoTest, MistakesGetPlainSentences)
{
    MakeClip("in.mkv", 32, 24, 2, "-c:v ffv1");
    // 147 bytes are one 7x7 frame at 3 bytes a pixel, a complete frame that is still below the 8x8
    // the effect asks for.
    ASSERT_EQ(Sh("head -c 147 /dev/zero > tiny.bgr").code, 0);
    const struct {
        const char* args;
        int code;
        const char* message;
    } cases[] = {
        {"apply lens -i in.mkv -o o.mkv --frames -1", 2, "--frames: \"-1\" is not a whole number of 0 or more"},
        {"apply blur -i in.mkv -o o.mkv", 2, "unknown effect \"blur\"; the effects are aging, rain, dizzy"},
        {"apply lense -i in.mkv -o o.mkv", 2, "did you mean lens?"},
        {"apply lens -i in.mkv -o o.mkv -c:v libx265x", 2, "FFmpeg has no video encoder of that name; did you mean libx265"},
        {"apply lens -i in.mkv -o o.webm -c:v mpeg4", 2, "cannot hold mpeg4 video"},
        {"apply lens -i in.mkv -o o.mkv -c:v copy", 2, "the video is encoded again"},
        {"apply lens -i in.mkv -o o.webm -crf 99", 2, "-crf 99 is outside -1 to 63 for libvpx-vp9"},
        {"apply lens -i in.mkv -o o.avi -crf 20", 2, "-crf: the mpeg4 encoder has no such setting"},
        {"apply lens -i in.mkv -o o.mp4 -pix_fmt rgb24", 2, "-pix_fmt rgb24: libx264 takes yuv420p"},
        {"apply lens -i in.mkv -o o -f matroskaa", 2, "FFmpeg knows no output format of that name; did you mean matroska"},
        {"apply lens -i in.mkv -o o", 2, "cannot tell the format of o from its name"},
        {"apply lens -i in.mkv -o o.mkv -ss soon", 2, "-ss: \"soon\" is not a time"},
        {"apply lens -i in.mkv -o o.mkv -ss 30", 3, "in.mkv holds no video frames from the -ss time on"},
        {"apply rain -i tiny.bgr --size 7x7 -o o.bgr", 5, "the Rain effect needs frames of at least 8x8; this video is 7x7"},
    };
    for (const auto& c : cases) {
        const RunResult r = Sh(std::string("$KALEIDOS ") + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // Exactly one newline means one sentence, with none of FFmpeg's own log lines around it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        for (const char* o : {"o", "o.mkv", "o.mp4", "o.webm", "o.avi", "o.bgr"}) EXPECT_FALSE(std::filesystem::exists(Path(o))) << c.args;
    }
    // Bare, the command says how to use it; --version names it.
    const RunResult bare = Sh("$KALEIDOS");
    EXPECT_EQ(bare.code, 0);
    EXPECT_NE(bare.out.find("apply"), std::string::npos) << bare.out;
    // ls leaves out names that start with a dot. The two inputs are all that remains, so neither
    // the mistakes nor the bare command left a file.
    EXPECT_EQ(Sh("ls").out, "in.mkv\ntiny.bgr\n");
    // rfind with position 0 matches only at the start of the text.
    EXPECT_EQ(Sh("$KALEIDOS --version").out.rfind("kaleidos 1.", 0), 0u);
}

}  // namespace
