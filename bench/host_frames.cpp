// kaleidos_frames: an effect's steady-state time per frame through the host
// library, over a clip held in memory, as bench/peers.sh compares it with
// the peers.
//
//   kaleidos_frames EFFECT WxH CLIP THREADS on|off|copy [FRAMES]
//
// CLIP is raw top-down BGR24 (what ffmpeg writes with -pix_fmt bgr24 -f
// rawvideo). The frames are laid out as the module works on them, so the
// host library hands them over without a copy. Each frame is first copied
// into the input buffer, as a reader or decoder would write it there, and
// only the frame call is timed. After a few frames of warm-up (maps and
// tables built), prints the best of three passes of FRAMES frames (default
// 200), in milliseconds per frame. `copy` times a plain copy of each frame
// instead of the frame call, in the same conditions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "private_registry.h"
#include "kaleidos/host.h"

namespace {

int Usage(const char* why)
{
    std::fprintf(stderr, "kaleidos_frames: %s\nusage: kaleidos_frames EFFECT WxH CLIP THREADS on|off|copy [FRAMES]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 7) return Usage("wrong number of arguments");
    const std::string name = argv[1];
    int w = 0, h = 0;
    if (std::sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 1 || h < 1) return Usage("size is not WxH");
    const int threads = std::atoi(argv[4]);
    const std::string state = argv[5];
    if (state != "on" && state != "off" && state != "copy") return Usage("the effect is on or off, or a copy");
    const long frames = argc > 6 ? std::atol(argv[6]) : 200;
    if (frames < 1) return Usage("FRAMES is not a count");

    std::ifstream file(argv[3], std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    const size_t stride = (rowBytes + 3) & ~size_t{3};
    const size_t clipFrames = packed.size() / (rowBytes * static_cast<size_t>(h));
    if (clipFrames == 0) return Usage("the clip holds no whole frame");
    // Bottom-up rows padded to four bytes: the module's own layout.
    std::vector<std::vector<uint8_t>> clip(clipFrames, std::vector<uint8_t>(stride * static_cast<size_t>(h)));
    for (size_t f = 0; f < clipFrames; ++f)
        for (int y = 0; y < h; ++y)
            std::memcpy(clip[f].data() + static_cast<size_t>(h - 1 - y) * stride,
                        packed.data() + (f * static_cast<size_t>(h) + static_cast<size_t>(y)) * rowBytes, rowBytes);
    std::vector<uint8_t> in(clip[0].size()), out(in.size());

    UsePrivateRegistry();
    try {
        kaleidos::setMaxThreads(threads);
        kaleidos::Effect effect(name);
        if (state == "off") effect.set("Enabled", 0);
        long index = 0;
        using Clock = std::chrono::steady_clock;
        // Milliseconds the frame calls of `count` frames take.
        auto run = [&](long count) {
            Clock::duration spent{};
            for (long i = 0; i < count; ++i, ++index) {
                const std::vector<uint8_t>& next = clip[static_cast<size_t>(index) % clipFrames];
                std::memcpy(in.data(), next.data(), in.size());
                const auto start = Clock::now();
                if (state == "copy")
                    std::memcpy(out.data(), in.data(), out.size());
                else
                    effect.process({in.data(), w, h, static_cast<ptrdiff_t>(stride), kaleidos::PixelFormat::BGR24, true},
                                   {out.data(), w, h, static_cast<ptrdiff_t>(stride), kaleidos::PixelFormat::BGR24, true},
                                   index * 333333);
                spent += Clock::now() - start;
            }
            return std::chrono::duration<double, std::milli>(spent).count();
        };
        run(5);
        double best = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const double ms = run(frames);
            if (pass == 0 || ms < best) best = ms;
        }
        std::printf("%.4f\n", best / static_cast<double>(frames));
    } catch (const kaleidos::Error& e) {
        std::fprintf(stderr, "kaleidos_frames: %s\n", e.what());
        return 1;
    }
    return 0;
}
