/*
 * Checks how a thread pool splits loops, how its thread limit is worked out, how a thread count is
 * parsed and how an instruction set is forced. The pool tests first pretend a core count, then
 * hand ParallelFor a callback that takes a half-open range of items and records what it was given.
 * The core count, the cap and the forced instruction set outlive a single test, so they are put
 * back afterwards.
 */
#include "platform/parallel/pool.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/parallel/isa.h"

namespace {

// Pretends the machine has `cores` cores and lifts the host cap for one test.
class PoolTest : public ::testing::Test {
protected:
    // A cap of 0 means no cap, which leaves the pretended core count as the only limit.
    void Cores(int cores)
    {
        OverrideCoreCount(cores);
        SetMaxThreads(0);
    }
    // Runs after a failed test too, so a pretended count cannot reach the next one.
    void TearDown() override
    {
        SetMaxThreads(0);
        OverrideCoreCount(0);
    }
};

TEST_F(PoolTest, BandsCoverEveryItemOnceAtEveryThreadCount)
{
    struct Case {
        int threads;
        int64_t count;
        int64_t minBand;
    };
    // Includes no items, fewer items than threads, and a minimum of 0. With 10 items and a minimum
    // of 100, a single short band is allowed because it ends at the count.
    const Case cases[] = {{1, 1000, 1}, {2, 1000, 1},  {3, 1000, 7},   {8, 1000, 1},  {8, 5, 1},
                          {8, 1, 1},    {8, 0, 1},     {3, 10, 100},   {8, 97, 0},    {4, 100000, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.count << " items, bands of " << c.minBand);
        Cores(c.threads);
        std::vector<int> hits(static_cast<size_t>(c.count));
        std::mutex m;
        std::set<std::thread::id> threads;
        ParallelFor(c.count, c.minBand, [&](int64_t first, int64_t last) {
            ASSERT_LE(first, last);
            if (last - first < c.minBand) {
                EXPECT_EQ(last, c.count) << "only the last band may be short";
            }
            // Needs no lock as long as bands do not overlap; the set of thread ids is shared by
            // them all and does.
            for (int64_t i = first; i < last; ++i) ++hits[static_cast<size_t>(i)];
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        });
        for (int64_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << "item " << i;
        EXPECT_LE(static_cast<int>(threads.size()), c.threads);
    }
}

TEST_F(PoolTest, LimitIsTheSmallestOfCoresAndTheHostCap)
{
    Cores(8);
    EXPECT_EQ(MaxThreads(), 8);
    SetMaxThreads(3);
    EXPECT_EQ(MaxThreads(), 3);
    SetMaxThreads(100);
    EXPECT_EQ(MaxThreads(), 8);
    SetMaxThreads(-2);
    EXPECT_EQ(MaxThreads(), 8);
    SetMaxThreads(1);
    // One thread: every band runs on the caller, in order.
    std::vector<int64_t> firsts;
    const auto caller = std::this_thread::get_id();
    ParallelFor(100, 1, [&](int64_t first, int64_t) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        firsts.push_back(first);
    });
    // With one thread the 100 items arrive as a single band, although the minimum would allow 100
    // of them.
    EXPECT_EQ(firsts, std::vector<int64_t>{0});
}

TEST_F(PoolTest, SplitsFromInsideABandRunInline)
{
    Cores(4);
    std::atomic<int64_t> total{0};
    // An inner split that waited for workers could stall when they are all busy with outer bands.
    // Eight outer items of ten each make 80.
    ParallelFor(8, 1, [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            const auto outer = std::this_thread::get_id();
            ParallelFor(10, 1, [&](int64_t a, int64_t b) {
                EXPECT_EQ(std::this_thread::get_id(), outer);
                total += b - a;
            });
        }
    });
    EXPECT_EQ(total.load(), 80);
}

TEST(ThreadCount, ParsesWholeNumbersFromOne)
{
    // Blanks around the number are accepted, anything else beside it is not. The last text is too
    // large for an int and is refused, not clamped.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"4", 4},          {" 2\t", 2},         {"1", 1},           {"0", std::nullopt},
        {"-3", std::nullopt}, {"", std::nullopt}, {"four", std::nullopt}, {"4x", std::nullopt},
        {"2.5", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseThreadCount(text), expected) << '"' << text << '"';
}

TEST(InstructionSets, ForcingTakesOnlySupportedSets)
{
    EXPECT_TRUE(IsaSupported(Isa::Scalar));
    ASSERT_TRUE(ForceIsa(Isa::Scalar));
    EXPECT_EQ(ActiveIsa(), Isa::Scalar);
    // Scalar is active at this point, so a refused request has to leave it in place.
    EXPECT_EQ(ForceIsa(Isa::Avx2), IsaSupported(Isa::Avx2));
    EXPECT_EQ(ActiveIsa(), IsaSupported(Isa::Avx2) ? Isa::Avx2 : Isa::Scalar);
    ResetIsa();
}

}  // namespace
