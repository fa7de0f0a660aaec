#include "effects/Random.h"

#include <gtest/gtest.h>

TEST(Random, KnownSequenceFromZero)
{
    CQRandom r;
    EXPECT_EQ(r.Draw(), 12345u);
    // 12345 * 1103515245 + 12345 mod 2^32, worked out by hand.
    EXPECT_EQ(r.Draw(), 3554416254u);
}

TEST(Random, InstancesAreIndependent)
{
    CQRandom a, b;
    for (int i = 0; i < 10; ++i) a.Draw();
    EXPECT_EQ(b.Draw(), 12345u);
}

TEST(Random, SkippingEqualsDrawing)
{
    // Lengths across the powers of two the closed form is built from.
    for (uint64_t n : {0ull, 1ull, 2ull, 3ull, 7ull, 8ull, 1000ull, 65537ull, 2073600ull}) {
        CQRandom drawn, skipped;
        drawn.SetState(0xDEADBEEFu);
        skipped.SetState(0xDEADBEEFu);
        for (uint64_t i = 0; i < n; ++i) drawn.Draw();
        skipped.Skip(n);
        EXPECT_EQ(skipped.State(), drawn.State()) << n << " draws";
        EXPECT_EQ(CQRandom::Draws(n)(0xDEADBEEFu), drawn.State()) << n << " draws";
    }
    // The generator's period is 2^32: skipping it returns to the start.
    CQRandom r;
    r.SetState(77);
    r.Skip(uint64_t{1} << 32);
    EXPECT_EQ(r.State(), 77u);
}
