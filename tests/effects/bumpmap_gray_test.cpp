// Bump Map's integer gray level against the double-precision formula it
// stands for, over every one of the 2^24 pixels; and shades beyond a byte,
// which only stored settings can ask for.
#include "effects/BumpMap.h"

#include <gtest/gtest.h>

#include "effect_fixtures.h"

TEST(BumpMapGray, IntegerFormEqualsTheDoubleFormulaForEveryPixel)
{
    int64_t mismatches = 0;
    for (int b0 = 0; b0 < 256; ++b0) {
        for (int b1 = 0; b1 < 256; ++b1) {
            for (int b2 = 0; b2 < 256; ++b2) {
                const int expected = static_cast<int>(b1 * 0.59 + b0 * 0.3 + b2 * 0.11 + 0.001 + 0.5);
                const int got = CQBumpMapFilter::GrayIndex(static_cast<uint8_t>(b0), static_cast<uint8_t>(b1),
                                                          static_cast<uint8_t>(b2));
                if (got != expected && ++mismatches <= 5) ADD_FAILURE() << b0 << "," << b1 << "," << b2 << ": " << got
                                                                        << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(BumpMapShades, AmbientBeyondItsRangeFromSettingsIsUsedAsStored)
{
    HRESULT hr = S_OK;
    auto* filter = dynamic_cast<CQBumpMapFilter*>(CQBumpMapFilter::CreateInstance(nullptr, &hr));
    ASSERT_TRUE(filter);
    filter->AddRef();
    std::map<std::string, LONG> values;
    ASSERT_EQ(SaveSettings(filter, values), S_OK);
    values["Ambient"] = 510;
    values["Depth"] = 65;
    values["Use_Buffer"] = 1;
    ASSERT_EQ(LoadSettings(filter, values), S_OK);
    CUpstreamPin upstream;
    ASSERT_EQ(ConnectRgb24(filter, upstream, 3, 3), S_OK);
    ASSERT_EQ(filter->StartStreaming(), S_OK);
    // Map columns 255, 128, 0 under the default light, depth 65 (k 23).
    // Column 1 faces away: trunc(510 x 0.70710678) = 360, and 200 x 360 / 255
    // = 282, stored as a byte: 26. Column 2: s 137, t 43, 137 + 43 x 510 / 255
    // = 223, 200 x 223 / 255 = 174. Column 0: 200 x 180 / 255 = 141.
    std::vector<BYTE> map;
    for (int i = 0; i < 9; ++i) map.insert(map.end(), 3, static_cast<BYTE>(i % 3 == 0 ? 255 : i % 3 == 1 ? 128 : 0));
    ASSERT_EQ(filter->SetMapBuffer(map.data(), 3, 3), S_OK);
    Frame24 f(3, 3);
    std::fill(f.src.begin(), f.src.end(), BYTE{200});
    filter->ProcessFrame(f.Buffers());
    for (LONG row = 0; row < 3; ++row) {
        EXPECT_EQ(f.OutPixel(0, row), std::vector<BYTE>(3, 141)) << row;
        EXPECT_EQ(f.OutPixel(1, row), std::vector<BYTE>(3, 26)) << row;
        EXPECT_EQ(f.OutPixel(2, row), std::vector<BYTE>(3, 174)) << row;
    }
    filter->StopStreaming();
    filter->GetPin(0)->Disconnect();
    filter->Release();
}
