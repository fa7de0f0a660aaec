// All seven effects stream at once, each on a thread of its own, with every
// frame split into bands on the one worker pool; run under ThreadSanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kaleidos/host.h"

using namespace kaleidos;

TEST(HostLibraryThreads, EveryEffectSplitsItsFramesWhileTheOthersDo)
{
    // Tall enough for several bands a frame.
    constexpr int32_t w = 320, h = 240;
    setMaxThreads(4);
    std::atomic<int> failures{0};
    std::vector<std::thread> streams;
    for (const EffectInfo& info : effects()) {
        streams.emplace_back([&, name = info.name] {
            try {
                Effect e(name);
                e.setArea(10, 20, w - 30, h - 10);
                std::vector<uint8_t> in(w * h * 3), out(in.size());
                for (int frame = 0; frame < 6; ++frame) {
                    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + frame * 13 + (i >> 9));
                    // Area and whole frame in turn.
                    e.set("EffectAreaEnabled", frame % 2);
                    e.process({in.data(), w, h, w * 3, PixelFormat::BGR24, true},
                              {out.data(), w, h, w * 3, PixelFormat::BGR24, true}, frame * 400000);
                }
            } catch (const Error&) {
                ++failures;
            }
        });
    }
    for (std::thread& t : streams) t.join();
    setMaxThreads(0);
    EXPECT_EQ(failures.load(), 0);
}
