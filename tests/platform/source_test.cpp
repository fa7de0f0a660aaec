#include "platform/media/source.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();

struct OverflowCase {
    const char* what;
    REFERENCE_TIME frame;
    LONGLONG frames;
    LONGLONG duration;  // frames that fit in media time, times the frame
};

// Frame counts and rates whose product leaves 64 bits: the source keeps the
// frames that fit and every position stays a real media time.
TEST(PushSource, PositionsNeverLeaveMediaTime)
{
    const OverflowCase cases[] = {
        {"one frame a second, no frame limit", 10000000, LONGLONG{1} << 40, 922337203685LL * 10000000},
        {"one frame every 1001 seconds", 10010000000LL, LONGLONG{1} << 40, 921415787LL * 10010000000LL},
        {"the largest frame count", 400000, kMax, 23058430092136LL * 400000},
        {"a count that fits", 400000, 25, 25 * 400000},
        {"a negative count", 400000, -3, 0},
    };
    CMediaType type;
    for (const OverflowCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* source = new CPushSource(type, c.frame, c.frames, nullptr);
        source->AddRef();
        IMediaSeeking* seeking = source->OutputPin();
        LONGLONG value = 0;
        ASSERT_EQ(seeking->GetDuration(&value), S_OK);
        EXPECT_EQ(value, c.duration);
        ASSERT_EQ(seeking->GetStopPosition(&value), S_OK);
        EXPECT_EQ(value, c.duration);

        // Seeks from the far ends of 64 bits land inside the stream.
        for (LONGLONG far : {kMax, kMin}) {
            LONGLONG current = far, stop = far;
            ASSERT_EQ(seeking->SetPositions(&current, AM_SEEKING_RelativePositioning, &stop,
                                            AM_SEEKING_AbsolutePositioning),
                      S_OK);
            EXPECT_GE(current, 0);
            EXPECT_LE(current, c.duration);
            EXPECT_GE(stop, 0);
            EXPECT_LE(stop, c.duration);
            current = far;
            stop = far;
            ASSERT_EQ(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                            AM_SEEKING_RelativePositioning),
                      S_OK);
            EXPECT_LE(current, c.duration);
            EXPECT_LE(stop, c.duration);
        }
        source->Release();
    }
}
}  // namespace
