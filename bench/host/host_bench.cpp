// The host library's pass-through cost, as every host pays it: the frame call
// with the effect switched off, and `kaleidos apply` on a raw file in memory
// beside ffmpeg copying the same file. Each is reported in frame copies
// measured in the same run ("x_copy"); the command also against ffmpeg
// ("x_ffmpeg", whole runs of the same file).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../private_registry.h"
#include "kaleidos/host.h"

namespace {

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const bool kPrivateRegistry = UsePrivateRegistry();

ptrdiff_t Stride(int w) { return ((int64_t{w} * 24 + 31) >> 3) & ~int64_t{3}; }

// Frames cycled through, 64 MB of them, so that a frame comes from memory
// rather than the cache, as frames of a video do.
struct Frames {
    Frames(int w, int h) : width(w), height(h), stride(Stride(w)), out(static_cast<size_t>(stride) * h)
    {
        const size_t count = std::max<size_t>(4, (size_t{64} << 20) / out.size());
        in.resize(count);
        for (size_t i = 0; i < count; ++i) {
            in[i].resize(out.size());
            for (size_t b = 0; b < out.size(); ++b) in[i][b] = static_cast<uint8_t>(b * 7 + i * 31);
        }
    }
    const uint8_t* Next() { return in[next++ % in.size()].data(); }
    int width, height;
    ptrdiff_t stride;
    std::vector<std::vector<uint8_t>> in;
    std::vector<uint8_t> out;
    size_t next = 0;
};

double SecondsPerCopy(Frames& f)
{
    const size_t copies = 2 * f.in.size();
    const auto start = Clock::now();
    for (size_t i = 0; i < copies; ++i) {
        std::memcpy(f.out.data(), f.Next(), f.out.size());
        benchmark::ClobberMemory();
    }
    return SecondsSince(start) / static_cast<double>(copies);
}

// One pass-through frame call per iteration, bottom-up BGR24 in the module's
// layout (no conversion), or top-down packed rows (converted in and out).
void FrameCall(benchmark::State& state, bool bottomUp)
{
    Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const ptrdiff_t stride = bottomUp ? f.stride : f.width * 3;
    kaleidos::Effect lens("lens");
    lens.set("Enabled", 0);
    const double copy = SecondsPerCopy(f);
    auto call = [&] {
        lens.process({f.Next(), f.width, f.height, stride, kaleidos::PixelFormat::BGR24, bottomUp},
                     {f.out.data(), f.width, f.height, stride, kaleidos::PixelFormat::BGR24, bottomUp});
    };
    call();  // connects
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        call();
        benchmark::ClobberMemory();
        const double t = SecondsSince(start);
        total += t;
        state.SetIterationTime(t);
    }
    state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / copy;
    state.counters["copy_ms"] = copy * 1e3;
}

// A raw top-down BGR24 file of `frames` frames in memory (/dev/shm), removed at the end.
class RawFile {
public:
    RawFile(int w, int h, int frames) : m_path("/dev/shm/kaleidos-host-bench-" + std::to_string(::getpid()) + ".bgr")
    {
        std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3);
        FILE* file = std::fopen(m_path.c_str(), "wb");
        for (int i = 0; file && i < frames; ++i) {
            for (size_t b = 0; b < frame.size(); ++b) frame[b] = static_cast<uint8_t>(b * 5 + i * 17);
            std::fwrite(frame.data(), 1, frame.size(), file);
        }
        if (file) std::fclose(file);
    }
    ~RawFile() { ::unlink(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Wall seconds of one run of `argv`, its output thrown away.
double Run(const std::vector<std::string>& argv)
{
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const double t = SecondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

constexpr int kRawFrames = 120;

// `frames` 0: the whole file.
std::vector<std::string> KaleidosApply(const std::string& file, const std::string& size, int frames = 0)
{
    std::vector<std::string> argv = {KALEIDOS_EXE, "apply", "lens", "-i", file, "--size", size,
                                     "--set", "Enabled=0", "-o", "-", "--quiet"};
    if (frames > 0) argv.insert(argv.end(), {"--frames", std::to_string(frames)});
    return argv;
}
std::vector<std::string> FfmpegCopy(const std::string& file, const std::string& size, int frames = 0)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s", size, "-i", file};
    if (frames > 0) argv.insert(argv.end(), {"-frames:v", std::to_string(frames)});
    argv.insert(argv.end(), {"-f", "rawvideo", "-"});
    return argv;
}

// Best of `runs` runs.
double Best(const std::vector<std::string>& argv, int64_t runs)
{
    double best = -1;
    for (int64_t i = 0; i < runs; ++i) {
        const double t = Run(argv);
        if (t > 0 && (best < 0 || t < best)) best = t;
    }
    return best;
}

// One whole run per iteration of the command, or of ffmpeg, over the same file.
void RawCopy(benchmark::State& state, bool command)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    Frames f(w, h);
    const double copy = SecondsPerCopy(f);
    RawFile raw(w, h, kRawFrames);
    const auto argv = command ? KaleidosApply(raw.Path(), size) : FfmpegCopy(raw.Path(), size);
    double best = 0, peer = 0;
    for (auto _ : state) {
        const double t = Run(argv);
        if (t < 0) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(t);
        best = best == 0 ? t : std::min(best, t);
    }
    // A frame in the steady state: the run less a run of one frame (starting
    // the program, loading the module, opening the files).
    const double start = Best(command ? KaleidosApply(raw.Path(), size, 1) : FfmpegCopy(raw.Path(), size, 1),
                              state.iterations());
    const double perFrame = (best - start) / (kRawFrames - 1);
    state.counters["x_copy"] = perFrame / copy;
    state.counters["ms_per_frame"] = perFrame * 1e3;
    state.counters["start_ms"] = start * 1e3;
    if (command) {
        // The peer in the same run, best of as many runs.
        peer = Best(FfmpegCopy(raw.Path(), size), state.iterations());
        if (peer > 0) state.counters["x_ffmpeg"] = best / peer;
    }
}

void CallBottomUp(benchmark::State& state) { FrameCall(state, true); }
void CallTopDown(benchmark::State& state) { FrameCall(state, false); }
void ApplyRaw(benchmark::State& state) { RawCopy(state, true); }
void FfmpegRaw(benchmark::State& state) { RawCopy(state, false); }

}  // namespace

BENCHMARK(CallBottomUp)->ArgNames({"w", "h"})->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CallTopDown)->ArgNames({"w", "h"})->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyRaw)->ArgNames({"w", "h"})->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegRaw)->ArgNames({"w", "h"})->Args({1280, 720})->Args({1920, 1080})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
