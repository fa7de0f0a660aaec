/*
 * Runs the kaleidos program as a user would and judges it by exit code, error text and the files
 * or bytes it leaves. Most tests hand a shell line to Sh, working in the fixture's directory. Two
 * start the program with fork and exec instead, because they must hold a pipe open while it runs.
 * Inputs are generated by each test, so none depends on another's files.
 */
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "run.h"

namespace {

constexpr int kW = 64, kH = 48, kFrames = 6;
// Three bytes per pixel make 64 * 48 * 3 = 9216. The command lines spell the size out as 64x48, so
// a change to kW or kH has to be made there too.
constexpr size_t kFrameBytes = size_t{kW} * kH * 3;

// Six frames in must give 55296 bytes out, with nothing printed to stderr on success.
TEST_F(HostTest, EveryEffectRunsThroughARawPipe)
{
    for (const std::string& effect : EffectNames()) {
        const RunResult r = Sh(RawClip(kFrames) + " | $KALEIDOS apply " + effect + " -i - --size 64x48 -o - > out.bgr");
        ASSERT_EQ(r.code, 0) << effect << ": " << r.err;
        EXPECT_EQ(std::filesystem::file_size(Path("out.bgr")), kFrames * kFrameBytes) << effect;
        EXPECT_EQ(r.err, "") << effect;
    }
}

TEST_F(HostTest, EveryEffectRunsThroughFilesKeepingFrameCountAndTimes)
{
    MakeClip("in.mkv", kW, kH, 8, "-c:v ffv1");
    const std::vector<std::string> times = FrameTimes("in.mkv");
    // Without this check, two empty lists of times would compare equal and the test would pass on
    // nothing.
    ASSERT_EQ(times.size(), 8u);
    for (const std::string& effect : EffectNames()) {
        const std::string out = effect + ".mkv";
        const RunResult r = Sh("$KALEIDOS apply " + effect + " -i in.mkv -o " + out);
        ASSERT_EQ(r.code, 0) << effect << ": " << r.err;
        EXPECT_EQ(FrameTimes(out), times) << effect;
        EXPECT_EQ(Probe(out, "stream=width,height"), "64,48") << effect;
    }
}

TEST_F(HostTest, AnMp4OutputHoldsH264AndEveryFrame)
{
    MakeClip("in.mp4", kW, kH, 8);
    const RunResult r = Sh("$KALEIDOS apply maze -i in.mp4 -o out.mp4");
    ASSERT_EQ(r.code, 0) << r.err;
    // The command names no codec, so H.264 has to follow from the .mp4 ending.
    EXPECT_EQ(Probe("out.mp4", "stream=codec_name"), "h264");
    EXPECT_EQ(FrameTimes("out.mp4"), FrameTimes("in.mp4"));
}

TEST_F(HostTest, TimesOfAVariableRateInputAreKept)
{
    // Frames 3.. come half a second late: the output must keep the gap.
    MakeClip("in.mkv", kW, kH, 6, "-c:v ffv1 -vf \"setpts=PTS+gte(N\\,3)*0.5/TB\" -fps_mode passthrough");
    const std::vector<std::string> times = FrameTimes("in.mkv");
    ASSERT_EQ(times.size(), 6u);
    // Confirms that the gap is really in the input: 0.3 s plus the added 0.5 s.
    ASSERT_EQ(times[3], "0.800000");
    const RunResult r = Sh("$KALEIDOS apply rain -i in.mkv -o out.mkv");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(FrameTimes("out.mkv"), times);
}

// Chroma stored at half size makes odd dimensions a case of its own for video, so 33x17 must come
// out unrounded from the MP4 as well as the PNG.
TEST_F(HostTest, OddSizesAndStillImagesGoInAndOut)
{
    MakeClip("in.png", 33, 17, 1);
    const RunResult png = Sh("$KALEIDOS apply lens -i in.png -o out.png");
    ASSERT_EQ(png.code, 0) << png.err;
    EXPECT_EQ(Probe("out.png", "stream=codec_name,width,height"), "png,33,17");
    const RunResult mp4 = Sh("$KALEIDOS apply glass_tile -i in.png -o out.mp4");
    ASSERT_EQ(mp4.code, 0) << mp4.err;
    EXPECT_EQ(Probe("out.mp4", "stream=width,height"), "33,17");
}

TEST_F(HostTest, FramesLimitsTheRunAndRawFilesNeedNoPipe)
{
    ASSERT_EQ(Sh(RawClip(kFrames) + " > in.bgr").code, 0);
    const RunResult r = Sh("$KALEIDOS apply dizzy -i in.bgr --size 64x48 --rate 25 --frames 4 -o out.raw");
    ASSERT_EQ(r.code, 0) << r.err;
    // Four of the six frames, 36864 bytes.
    EXPECT_EQ(std::filesystem::file_size(Path("out.raw")), 4 * kFrameBytes);
    // A raw input at 25 fps keeps its rate in an encoded output.
    ASSERT_EQ(Sh("$KALEIDOS apply dizzy -i in.bgr --size 64x48 --rate 25 -o out.mkv").code, 0);
    const std::vector<std::string> times = FrameTimes("out.mkv");
    ASSERT_EQ(times.size(), size_t{kFrames});
    // At 25 fps a frame lasts 0.04 s, so frame 5 starts at 0.2 s.
    EXPECT_EQ(times[1], "0.040000");
    EXPECT_EQ(times[5], "0.200000");
}

// Takes the single-threaded output as the standard and holds the other thread counts to it. The -y
// is needed because each run writes over the same out.raw.
TEST_F(HostTest, ThreadsChangeNoByte)
{
    ASSERT_EQ(Sh(RawClip(kFrames) + " > in.bgr").code, 0);
    std::string first;
    for (const char* threads : {"1", "3", "0"}) {
        const RunResult r =
            Sh(std::string("$KALEIDOS apply maze -i in.bgr --size 64x48 --threads ") + threads + " -o out.raw -y");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string out = Read(Path("out.raw"));
        if (first.empty()) first = out;
        // Comparing inside EXPECT_TRUE keeps the raw bytes out of the failure message.
        EXPECT_TRUE(out == first) << threads << " threads";
    }
    const RunResult bad = Sh("$KALEIDOS apply maze -i in.bgr --size 64x48 --threads many -o out.raw -y");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--threads"), std::string::npos) << bad.err;
}

// Writes one raw frame to a running `kaleidos apply -i - -o -` and expects the
// processed frame back before the input ends.
TEST_F(HostTest, EachFrameOfAPipeComesOutAsSoonAsItArrives)
{
    // `in` feeds the child and `out` brings its frames back. Each process closes the ends it does
    // not use; if the child kept in[1], it would never see its input end.
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        ::execl(KALEIDOS_EXE, "kaleidos", "apply", "lens", "-i", "-", "--size", "8x4", "-o", "-", "--quiet",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // One 8x4 frame is 96 bytes, small enough for a pipe to take in a single write.
    const std::vector<unsigned char> frame(8 * 4 * 3, 0x40);
    ASSERT_EQ(::write(in[1], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    size_t got = 0;
    std::vector<unsigned char> back(frame.size());
    // A read may return part of the frame, so the loop collects until all 96 bytes are there.
    while (got < back.size()) {
        pollfd p{out[0], POLLIN, 0};
        // The input is still open here. A program that waited for more input before writing would
        // run into the 20 s limit and fail instead of hanging the test.
        ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the frame did not come back while the pipe stayed open";
        const ssize_t n = ::read(out[0], back.data() + got, back.size() - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    ::close(in[1]);
    char extra;
    // With the input closed, a read of 0 means end of stream: one frame went in and nothing beyond
    // one frame came out.
    EXPECT_EQ(::read(out[0], &extra, 1), 0);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Looks for the temporary name an output carries while it is being written.
bool HasPartial(const std::filesystem::path& dir)
{
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".partial-") != std::string::npos) return true;
    return false;
}

// Nothing is ever written to the pipe and its end stays open, so the program cannot finish by
// itself and is still at work when the signal comes.
TEST_F(HostTest, AnInterruptedRunLeavesNoFileBehind)
{
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const std::string out = Path("out.mkv");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[1]);
        ::execl(KALEIDOS_EXE, "kaleidos", "apply", "lens", "-i", "-", "--size", "8x4", "-o", out.c_str(), "--quiet",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    // The output is open (under its temporary name) once the graph is built.
    for (int i = 0; i < 400 && !HasPartial(dir); ++i) ::usleep(25000);
    // The loop above waits up to 400 * 25 ms = 10 s. Unless the temporary file was really there,
    // finding none after the signal would prove nothing.
    ASSERT_TRUE(HasPartial(dir));
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(in[1]);
    // The program must still die of SIGTERM, not exit with a code, so that its parent can tell an
    // interruption from an error. Having waited for it, the checks below see the directory after
    // any cleanup.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(HasPartial(dir));
    EXPECT_FALSE(std::filesystem::exists(out));
}

struct ErrorCase {
    const char* what;
    const char* command;  // run in a directory holding in.mkv, junk.mkv, short.bgr, empty.bgr and good.out.mp4
    // In the table below, 2 stands for a bad command line, 3 for the input, 4 for the output and 5
    // for a frame the filter refuses.
    int code;
    const char* message;
};

TEST_F(HostTest, EveryErrorIsOneLineWithItsExitCodeAndLeavesNoOutput)
{
    MakeClip("in.mkv", kW, kH, 3, "-c:v ffv1");
    ASSERT_EQ(Sh("printf 'not a video' > junk.mkv && head -c 100 /dev/zero > short.bgr && : > empty.bgr").code, 0);
    // An 8x8 frame takes 192 bytes, so the 100 bytes of short.bgr are less than one frame and the
    // 300 from the pipe break off in the second. The 40000x20000 case reads an empty file, so the
    // size alone has to cause the refusal.
    const ErrorCase cases[] = {
        {"unknown effect", "$KALEIDOS apply lense -i in.mkv -o OUT.mp4", 2, "did you mean lens"},
        {"unreadable input", "$KALEIDOS apply lens -i missing.mkv -o OUT.mp4", 3, "cannot read missing.mkv"},
        {"undecodable input", "$KALEIDOS apply lens -i junk.mkv -o OUT.mp4", 3, "cannot decode junk.mkv"},
        {"unwritable output", "$KALEIDOS apply lens -i in.mkv -o nodir/OUT.mp4", 4, "cannot write nodir/"},
        {"output format unknown", "$KALEIDOS apply lens -i in.mkv -o OUT.nosuchformat", 4, "cannot write"},
        {"raw file of the wrong size", "$KALEIDOS apply lens -i short.bgr --size 8x8 -o OUT.bgr", 3,
         "does not divide into frames"},
        {"raw pipe ending mid-frame", "head -c 300 /dev/zero | $KALEIDOS apply lens -i - --size 8x8 -o OUT.bgr", 3,
         "does not divide into frames"},
        {"raw input without a size", "$KALEIDOS apply lens -i short.bgr -o OUT.bgr", 2, "needs --size"},
        {"size that does not parse", "$KALEIDOS apply lens -i short.bgr --size 8by8 -o OUT.bgr", 2, "is not WxH"},
        {"rate that does not parse", "$KALEIDOS apply lens -i short.bgr --size 8x8 --rate fast -o OUT.bgr", 2,
         "is not a frame rate"},
        {"frame the filter refuses", "$KALEIDOS apply lens -i empty.bgr --size 40000x20000 -o OUT.bgr", 5,
         "VFW_E_TYPE_NOT_ACCEPTED"},
        {"unknown option", "$KALEIDOS apply lens -i in.mkv -o OUT.mp4 --colour red", 2, ""},
    };
    for (const ErrorCase& c : cases) {
        // Each command runs twice: once towards a name that does not exist yet, once over an
        // existing file with -y.
        for (const char* target : {"new", "good"}) {
            std::string command = c.command;
            const std::string name = std::string(target) + ".out";
            // OUT.mp4 becomes new.out.mp4 or good.out.mp4. The search is case-sensitive and the
            // new name is in lower case, so the loop comes to an end.
            for (size_t at; (at = command.find("OUT")) != std::string::npos;) command.replace(at, 3, name);
            // A good file survives a failure even where replacing it was allowed.
            if (std::string(target) == "good") command += " -y";
            // Written afresh before each command, so damage from one case cannot show up in the
            // next.
            ASSERT_EQ(Sh("printf GOOD > good.out.mp4 && printf GOOD > good.out.bgr && printf GOOD > good.out.nosuchformat").code, 0);
            const RunResult r = Sh(command);
            EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
            // Exactly one newline: a second line, or a message without its line end, fails.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
            // Nothing new beside the inputs, and a good file of that name is untouched.
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                const std::string f = entry.path().filename().string();
                // A leftover new.out file matches none of these names and is reported. Hidden
                // files pass unless their name contains "partial", the mark of an unfinished
                // output.
                EXPECT_TRUE(f == "in.mkv" || f == "junk.mkv" || f == "short.bgr" || f == "empty.bgr" ||
                            f.rfind("good.out.", 0) == 0 || (f[0] == '.' && f.find("partial") == std::string::npos))
                    << c.what << " left " << f;
            }
            // All three are checked after every command, whichever ending it was given.
            for (const char* ext : {".mp4", ".bgr", ".nosuchformat"})
                EXPECT_EQ(Read(Path(std::string("good.out") + ext)), "GOOD") << c.what;
        }
    }
}

}  // namespace
