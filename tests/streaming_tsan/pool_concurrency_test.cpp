/*
 * Has four threads call ParallelFor repeatedly at the same time and compares each caller's total
 * with the closed-form sum, so a lost, repeated or misdirected range shows up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/parallel/pool.h"

// Several threads split work on the one pool at once, as filters streaming on
// different threads do; run under ThreadSanitizer.
TEST(PoolConcurrency, SeveralCallersSplitAtOnce)
{
    OverrideCoreCount(4);
    SetMaxThreads(0);

    constexpr int kCallers = 4, kRounds = 200;
    std::vector<std::thread> callers;
    std::vector<int64_t> sums(kCallers);
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int r = 0; r < kRounds; ++r) {
                // Atomic because pieces of one call may add to it from different threads.
                std::atomic<int64_t> sum{0};
                ParallelFor(1000 + c, 10, [&](int64_t first, int64_t last) {
                    int64_t s = 0;
                    for (int64_t i = first; i < last; ++i) s += i;
                    sum += s;
                });
                // Each caller writes only its own element, and the vector is never resized, so no
                // lock is needed.
                sums[static_cast<size_t>(c)] += sum.load();
            }
        });
    }
    for (std::thread& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c) {
        const int64_t n = 1000 + c;
        // For caller 0, n is 1000: 0 to 999 add up to 499500, times 200 rounds is 99900000.
        EXPECT_EQ(sums[static_cast<size_t>(c)], kRounds * (n * (n - 1) / 2)) << "caller " << c;
    }
    OverrideCoreCount(0);
}
