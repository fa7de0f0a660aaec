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
