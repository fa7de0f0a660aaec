// Two effects streaming on two threads while a third sets their parameters.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kaleidos/host.h"

using namespace kaleidos;

// Streams 40 frames through each of two effects on separate threads while a third thread sets and
// reads their parameters. The test itself checks only that no frame call throws an Error; the
// pictures are not examined.
TEST(HostLibraryThreads, TwoEffectsOnTwoThreadsWithPutsFromAThird)
{
    constexpr int32_t w = 64, h = 48;
    Effect dizzy("dizzy");
    Effect rain("rain");
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    auto stream = [&](Effect& e, int seed) {
        std::vector<uint8_t> in(w * h * 4), out(in.size());
        try {
            for (int frame = 0; frame < 40; ++frame) {
                for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + frame * seed);
                e.process({in.data(), w, h, w * 4, PixelFormat::BGRA32, false},
                          {out.data(), w, h, w * 4, PixelFormat::BGRA32, false}, frame * 400000);
                if (frame == 20) e.reset();
            }
        } catch (const Error&) {
            ++failures;
        }
    };
    std::thread a(stream, std::ref(dizzy), 3);
    std::thread b(stream, std::ref(rain), 5);
    std::thread puts([&] {
        // Runs until both streams have finished, but for 2000 rounds at most. Left covers 0 to 63,
        // and the right edge of the area 30 to 49.
        for (int i = 0; !done.load() && i < 2000; ++i) {
            dizzy.set("Left", i % w);
            dizzy.setArea(1, 2, 30 + i % 20, 40);
            rain.set("Density", i % 20);
            (void)rain.get("Density");
            (void)dizzy.currentParam("Right");
        }
    });
    a.join();
    b.join();
    // Set only after both joins, so the puts can go on for as long as either effect streams.
    done = true;
    puts.join();
    EXPECT_EQ(failures.load(), 0);
}
