#include "effects/BumpMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

#include "effect_fixtures.h"

// Expected bytes below are worked by hand from the shading rules, or, where a
// fixture is too large for that, by a separate computation of the same rules
// outside the project. Default light (angle 135, elevation 45, depth 3):
// light x -127, light y 127, light z 180, k 510, sin e 0.70710678.

namespace {
using Pixel = std::vector<BYTE>;

class BumpMapTest : public ::testing::Test {
protected:
    void SetUp() override { filter->AddRef(); }
    void TearDown() override
    {
        filter->StopStreaming();
        if (filter->InputConnected()) filter->GetPin(0)->Disconnect();
        filter->Release();
    }
    void Stream(LONG w, LONG h)
    {
        ASSERT_EQ(ConnectRgb24(filter, upstream, w, h), S_OK);
        ASSERT_EQ(filter->StartStreaming(), S_OK);
        ASSERT_FALSE(filter->HeightMap().empty());
    }
    // A map of w x h pixels, every byte `v`.
    HRESULT FlatMap(LONG w, LONG h, BYTE v)
    {
        std::vector<BYTE> map(static_cast<size_t>(w * h * 3), v);
        return filter->SetMapBuffer(map.data(), w, h);
    }
    // Byte `i` of height-map row `row`.
    BYTE Map(LONG x, LONG row, int i = 0) const
    {
        return filter->HeightMap()[static_cast<size_t>(row * Stride(filter->FrameWidth(), 24) + x * 3 + i)];
    }

    HRESULT hr = S_OK;
    CQBumpMapFilter* filter = new CQEffectFilter<CQBumpMapFilter>(nullptr, &hr);
    CUpstreamPin upstream;
};

void FillPattern(Frame24& f)
{
    for (LONG row = 0; row < f.height; ++row)
        for (LONG x = 0; x < f.width; ++x)
            f.SetIn(x, row, {static_cast<BYTE>(x * 37 + row * 11 + 5), static_cast<BYTE>(x * 13 + row * 71),
                             static_cast<BYTE>(250 - x * 29 - row * 3)});
}

// Every pixel byte scaled by shade / 255, as a flat relief gives.
void ExpectScaled(const Frame24& f, LONG shade)
{
    for (LONG row = 0; row < f.height; ++row)
        for (LONG x = 0; x < f.width; ++x)
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(f.Out(x, row)[i], f.src[static_cast<size_t>(row * f.stride + x * 3 + i)] * shade / 255)
                    << x << "," << row << "," << i;
}
}  // namespace

TEST_F(BumpMapTest, IdentityAndDefaults)
{
    EXPECT_EQ(hr, S_OK);
    ExpectIdentity(*filter, filter, "QUIL Video EFX BumpMap Filter", CLSID_QMVBumpMapPropertyPage, CLSID_QMVBumpMapAbout,
                   "BumpMap");
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMVBumpMap);
    void* viaDispatch = nullptr;
    void* viaInterface = nullptr;
    ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IDispatch, &viaDispatch), S_OK);
    ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IQMVBumpMap, &viaInterface), S_OK);
    EXPECT_EQ(viaDispatch, viaInterface);
    static_cast<IQMVBumpMap*>(viaInterface)->Release();
    static_cast<IQMVBumpMap*>(viaDispatch)->Release();

    HRESULT created = S_OK;
    CUnknown* made = CQBumpMapFilter::CreateInstance(nullptr, &created);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(created, S_OK);
    made->NonDelegatingAddRef();
    made->NonDelegatingRelease();

    LONG v = 0;
    VARIANT_BOOL b = 0;
    filter->get_LightAngle(&v); EXPECT_EQ(v, 135);
    filter->get_Elevation(&v); EXPECT_EQ(v, 45);
    filter->get_Depth(&v); EXPECT_EQ(v, 3);
    filter->get_XOffset(&v); EXPECT_EQ(v, 0);
    filter->get_YOffset(&v); EXPECT_EQ(v, 0);
    filter->get_Ambient(&v); EXPECT_EQ(v, 0);
    filter->get_UseBuffer(&b); EXPECT_EQ(b, VARIANT_FALSE);
    filter->get_Invert(&b); EXPECT_EQ(b, VARIANT_FALSE);
    filter->get_Enabled(&b); EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(filter->get_Depth(nullptr), E_POINTER);
    EXPECT_EQ(filter->get_Invert(nullptr), E_POINTER);
}

TEST_F(BumpMapTest, PutsClampToTheirRanges)
{
    ASSERT_EQ(ConnectRgb24(filter, upstream, 640, 480), S_OK);
    using Put = HRESULT (CQBumpMapFilter::*)(LONG);
    using Get = HRESULT (CQBumpMapFilter::*)(LONG*);
    struct Case {
        const char* name;
        Put put;
        Get get;
        LONG value, expected;
    };
    const Case cases[] = {
        {"angle", &CQBumpMapFilter::put_LightAngle, &CQBumpMapFilter::get_LightAngle, -1, 0},
        {"angle", &CQBumpMapFilter::put_LightAngle, &CQBumpMapFilter::get_LightAngle, 360, 360},
        {"angle", &CQBumpMapFilter::put_LightAngle, &CQBumpMapFilter::get_LightAngle, 361, 360},
        {"elevation", &CQBumpMapFilter::put_Elevation, &CQBumpMapFilter::get_Elevation, INT_MIN, 0},
        {"elevation", &CQBumpMapFilter::put_Elevation, &CQBumpMapFilter::get_Elevation, 91, 90},
        {"depth", &CQBumpMapFilter::put_Depth, &CQBumpMapFilter::get_Depth, 0, 1},
        {"depth", &CQBumpMapFilter::put_Depth, &CQBumpMapFilter::get_Depth, 65, 65},
        {"depth", &CQBumpMapFilter::put_Depth, &CQBumpMapFilter::get_Depth, 66, 65},
        {"ambient", &CQBumpMapFilter::put_Ambient, &CQBumpMapFilter::get_Ambient, -1, 0},
        {"ambient", &CQBumpMapFilter::put_Ambient, &CQBumpMapFilter::get_Ambient, 256, 255},
        {"x", &CQBumpMapFilter::put_XOffset, &CQBumpMapFilter::get_XOffset, 639, 639},
        {"x", &CQBumpMapFilter::put_XOffset, &CQBumpMapFilter::get_XOffset, 640, 639},
        {"x", &CQBumpMapFilter::put_XOffset, &CQBumpMapFilter::get_XOffset, INT_MIN, -639},
        {"y", &CQBumpMapFilter::put_YOffset, &CQBumpMapFilter::get_YOffset, 480, 479},
        {"y", &CQBumpMapFilter::put_YOffset, &CQBumpMapFilter::get_YOffset, -479, -479},
        {"y", &CQBumpMapFilter::put_YOffset, &CQBumpMapFilter::get_YOffset, -480, -479},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((filter->*c.put)(c.value), S_OK);
        LONG got = 0;
        EXPECT_EQ((filter->*c.get)(&got), S_OK);
        EXPECT_EQ(got, c.expected) << c.name << " " << c.value;
    }
    VARIANT_BOOL b = 0;
    filter->put_UseBuffer(2); filter->get_UseBuffer(&b); EXPECT_EQ(b, VARIANT_TRUE);
    filter->put_Invert(-7); filter->get_Invert(&b); EXPECT_EQ(b, VARIANT_TRUE);
    filter->put_Invert(0); filter->get_Invert(&b); EXPECT_EQ(b, VARIANT_FALSE);
}

TEST_F(BumpMapTest, OffsetsFollowTheFrameSize)
{
    LONG v = 0;
    filter->put_XOffset(5000); filter->get_XOffset(&v); EXPECT_EQ(v, 1599);  // unconnected: 1600 x 1600
    ASSERT_EQ(ConnectRgb24(filter, upstream, 640, -480), S_OK);
    filter->put_XOffset(600);
    filter->put_YOffset(-470);
    filter->GetPin(0)->Disconnect();
    // A new connection clamps them to the new frame.
    ASSERT_EQ(ConnectRgb24(filter, upstream, 320, 240), S_OK);
    filter->get_XOffset(&v); EXPECT_EQ(v, 319);
    filter->get_YOffset(&v); EXPECT_EQ(v, -239);
    filter->GetPin(0)->Disconnect();
    // Without a frame (0 x 0) no offset but 0 is possible.
    filter->put_XOffset(3); filter->get_XOffset(&v); EXPECT_EQ(v, 0);
}

TEST_F(BumpMapTest, SerializerRoundTripKeepsKeyOrderAndAdjustsTheArea)
{
    filter->put_LightAngle(200);
    filter->put_Elevation(10);
    filter->put_Depth(7);
    filter->put_XOffset(-4);
    filter->put_YOffset(9);
    filter->put_Ambient(33);
    filter->put_UseBuffer(VARIANT_TRUE);
    filter->put_Invert(VARIANT_TRUE);
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    filter->SetEffectArea(2, 30, 3, 40);
    std::map<std::string, LONG> values;
    std::vector<std::string> order;
    ASSERT_EQ(SaveSettings(filter, values, &order), S_OK);
    EXPECT_EQ(order, (std::vector<std::string>{"BumpMap_Enabled", "Effect_Area_Enabled", "Use_Buffer", "Invert", "Left",
                                               "Top", "Right", "Bottom", "Light_Angle", "Elevation", "Depth",
                                               "X_Offset", "Y_Offset", "Ambient"}));
    EXPECT_EQ(values, (std::map<std::string, LONG>{{"BumpMap_Enabled", 1}, {"Effect_Area_Enabled", 1},
                                                   {"Use_Buffer", 1}, {"Invert", 1}, {"Left", 2}, {"Top", 3},
                                                   {"Right", 30}, {"Bottom", 40}, {"Light_Angle", 200},
                                                   {"Elevation", 10}, {"Depth", 7}, {"X_Offset", -4},
                                                   {"Y_Offset", 9}, {"Ambient", 33}}));

    HRESULT hr2 = S_OK;
    CQBumpMapFilter* other = new CQEffectFilter<CQBumpMapFilter>(nullptr, &hr2);
    other->AddRef();
    ASSERT_EQ(LoadSettings(other, values), S_OK);
    std::map<std::string, LONG> again;
    ASSERT_EQ(SaveSettings(other, again), S_OK);
    EXPECT_EQ(again, values);

    // Stored values are taken as they are, except the area's lower bounds.
    values["Left"] = -5;
    values["Top"] = -1;
    values["Right"] = 0;
    values["Bottom"] = -9;
    values["Ambient"] = 900;
    ASSERT_EQ(LoadSettings(other, values), S_OK);
    auto& c = other->Common();
    EXPECT_EQ((std::vector<LONG>{c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{0, 0, 1, 1}));
    LONG v = 0;
    other->get_Ambient(&v); EXPECT_EQ(v, 900);

    // A partial store: what was read stays, the rest is default, no area adjustment.
    ASSERT_EQ(LoadSettings(other, {{"BumpMap_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Use_Buffer", 1}}), E_FAIL);
    VARIANT_BOOL b = 0;
    other->get_Enabled(&b); EXPECT_EQ(b, VARIANT_FALSE);
    other->get_UseBuffer(&b); EXPECT_EQ(b, VARIANT_TRUE);
    other->get_Invert(&b); EXPECT_EQ(b, VARIANT_FALSE);
    other->get_LightAngle(&v); EXPECT_EQ(v, 135);
    other->Release();
}

TEST_F(BumpMapTest, FlatReliefScalesByLightZ)
{
    Stream(3, 2);
    ASSERT_EQ(FlatMap(3, 2, 77), S_OK);
    filter->put_UseBuffer(VARIANT_TRUE);
    Frame24 f(3, 2);
    FillPattern(f);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(filter->Light().lightZ, 180);
    EXPECT_EQ(filter->Light().lightX, -127);
    EXPECT_EQ(filter->Light().lightY, 127);
    EXPECT_EQ(Map(0, 0), 77);
    ExpectScaled(f, 180);
    EXPECT_EQ(f.OutPixel(1, 1), (Pixel{static_cast<BYTE>(f.In(1, 1)[0] * 180 / 255),
                                       static_cast<BYTE>(f.In(1, 1)[1] * 180 / 255),
                                       static_cast<BYTE>(f.In(1, 1)[2] * 180 / 255)}));
    // Row padding is left alone.
    EXPECT_EQ(f.dst[9], 0xEE);

    // Elevation 90: light straight above, a flat region keeps its colour.
    filter->put_Elevation(90);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(filter->Light().lightX, 0);
    EXPECT_EQ(filter->Light().lightY, 0);
    EXPECT_EQ(filter->Light().lightZ, 255);
    ExpectScaled(f, 255);
}

TEST_F(BumpMapTest, SlopesFacingAwayTakeTheAmbientShade)
{
    // Map columns 255, 128, 0. Depth 65: k 23. Column 1: gx 765, gy 0, dot
    // -127 x 765 + 23 x 180 < 0. Column 2: gx 3 x 128 - 765 = -381, dot 52527,
    // s = trunc(52527 / sqrt(381^2 + 529)) = 137, t = trunc(180.31 - 137) = 43.
    Stream(3, 3);
    std::vector<BYTE> map;
    for (int i = 0; i < 9; ++i) map.insert(map.end(), 3, static_cast<BYTE>(i % 3 == 0 ? 255 : i % 3 == 1 ? 128 : 0));
    ASSERT_EQ(filter->SetMapBuffer(map.data(), 3, 3), S_OK);
    filter->put_UseBuffer(VARIANT_TRUE);
    filter->put_Depth(65);
    Frame24 f(3, 3);
    std::fill(f.src.begin(), f.src.end(), BYTE{200});
    struct Case {
        LONG ambient;
        BYTE col0, col1, col2;
    };
    // Ambient 0: black; ambient 100: trunc(100 x 0.7071) = 70 -> 200 x 70 / 255 = 54,
    // column 2: 137 + 43 x 100 / 255 = 153 -> 120. Column 0: 200 x 180 / 255 = 141.
    const Case cases[] = {{0, 141, 0, 107}, {100, 141, 54, 120}};
    for (const Case& c : cases) {
        filter->put_Ambient(c.ambient);
        filter->ProcessFrame(f.Buffers());
        for (LONG row = 0; row < 3; ++row) {
            EXPECT_EQ(f.OutPixel(0, row), Pixel(3, c.col0)) << c.ambient;
            EXPECT_EQ(f.OutPixel(1, row), Pixel(3, c.col1)) << c.ambient;
            EXPECT_EQ(f.OutPixel(2, row), Pixel(3, c.col2)) << c.ambient;
        }
    }
    // Invert turns the relief around: the slope now faces the light.
    filter->put_Ambient(0);
    filter->put_Invert(VARIANT_TRUE);
    filter->ProcessFrame(f.Buffers());
    EXPECT_GT(f.Out(1, 0)[0], 0);
    EXPECT_EQ(f.OutPixel(2, 0), Pixel(3, 0));  // now column 2 faces away
}

TEST_F(BumpMapTest, XOffsetLeavesTheFirstColumnsWhite)
{
    Stream(16, 2);
    Frame24 f(16, 2);
    std::fill(f.src.begin(), f.src.end(), BYTE{50});
    filter->put_XOffset(10);
    filter->ProcessFrame(f.Buffers());
    for (LONG row = 0; row < 2; ++row)
        for (LONG x = 0; x < 16; ++x) EXPECT_EQ(Map(x, row), x < 10 ? 255 : 50) << x << "," << row;
    // Source column 0 lands at column 10.
    f.SetIn(0, 1, {1, 2, 3});
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(Map(10, 1, 2), 3);

    // Negative offsets skip source rows and columns.
    filter->put_XOffset(-15);
    filter->put_YOffset(-1);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(Map(0, 0), 50);
    EXPECT_EQ(Map(1, 0), 255);
    EXPECT_EQ(Map(0, 1), 255);
}

TEST_F(BumpMapTest, SuppliedMapIsClippedOrPaddedWhite)
{
    Stream(3, 2);
    filter->put_UseBuffer(VARIANT_TRUE);
    Frame24 f(3, 2);
    // Larger: 5 x 3, pixel (x, row) = 10 row + x.
    std::vector<BYTE> big;
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x) big.insert(big.end(), 3, static_cast<BYTE>(10 * row + x));
    ASSERT_EQ(filter->SetMapBuffer(big.data(), 5, 3), S_OK);
    filter->ProcessFrame(f.Buffers());
    for (LONG row = 0; row < 2; ++row)
        for (LONG x = 0; x < 3; ++x) EXPECT_EQ(Map(x, row), 10 * row + x);
    // Smaller: 2 x 1 at YOffset 1.
    const BYTE small[6] = {7, 7, 7, 8, 8, 8};
    ASSERT_EQ(filter->SetMapBuffer(const_cast<BYTE*>(small), 2, 1), S_OK);
    filter->put_YOffset(1);
    filter->ProcessFrame(f.Buffers());
    const BYTE expected[2][3] = {{255, 255, 255}, {7, 8, 255}};
    for (LONG row = 0; row < 2; ++row)
        for (LONG x = 0; x < 3; ++x) EXPECT_EQ(Map(x, row), expected[row][x]) << x << "," << row;
}

TEST_F(BumpMapTest, SetMapBufferRefusalsKeepThePreviousMap)
{
    Stream(2, 1);
    filter->put_UseBuffer(VARIANT_TRUE);
    ASSERT_EQ(FlatMap(2, 1, 9), S_OK);
    BYTE tiny[3] = {1, 2, 3};
    struct Case {
        BYTE* buffer;
        LONG w, h;
        HRESULT expected;
    };
    // The last two would need more than 2^31 bytes: refused before any byte is read.
    const Case cases[] = {{nullptr, 1, 1, E_POINTER}, {tiny, 0, 1, S_FALSE},          {tiny, 1, 0, S_FALSE},
                          {tiny, -1, -1, S_FALSE},    {tiny, 0x10000, 0x10000, S_FALSE}, {tiny, INT_MAX, INT_MAX, S_FALSE}};
    for (const Case& c : cases) EXPECT_EQ(filter->SetMapBuffer(c.buffer, c.w, c.h), c.expected) << c.w << "x" << c.h;
    Frame24 f(2, 1);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(Map(0, 0), 9);
    EXPECT_EQ(Map(1, 0), 9);
}

TEST_F(BumpMapTest, AreaReliefWrapsWithinTheArea)
{
    // 5 x 5 bottom-up frame, area (1, 1, 4, 4): buffer rows 1..3, columns 1..3.
    // Pixel of value v is (v, 3v mod 256, 255 - v); outside the area the rows
    // and columns hold other values, which a relief that wraps never reads.
    const int V[5][5] = {{255, 255, 255, 255, 255},
                         {0, 10, 200, 90, 0},
                         {0, 60, 30, 250, 0},
                         {0, 120, 180, 40, 0},
                         {255, 255, 255, 255, 255}};
    Stream(5, 5);
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    Frame24 f(5, 5);
    for (LONG row = 0; row < 5; ++row)
        for (LONG x = 0; x < 5; ++x) {
            const int v = V[row][x];
            f.SetIn(x, row, {static_cast<BYTE>(v), static_cast<BYTE>(3 * v % 256), static_cast<BYTE>(255 - v)});
        }
    const BYTE expected[3][3][3] = {{{7, 21, 172}, {174, 76, 48}, {75, 11, 137}},
                                    {{42, 127, 137}, {24, 74, 187}, {198, 188, 3}},
                                    {{84, 73, 95}, {88, 13, 37}, {18, 54, 97}}};
    const EffectArea area = f.Area(1, 1, 4, 4);
    ASSERT_EQ(area.originRow, 1);
    filter->ProcessArea(f.Buffers(), area);
    for (LONG row = 0; row < 5; ++row)
        for (LONG x = 0; x < 5; ++x) {
            const bool inside = row >= 1 && row <= 3 && x >= 1 && x <= 3;
            const Pixel want = inside ? Pixel(expected[row - 1][x - 1], expected[row - 1][x - 1] + 3)
                                      : Pixel(f.In(x, row), f.In(x, row) + 3);
            EXPECT_EQ(f.OutPixel(x, row), want) << x << "," << row;
        }
    // Row padding is copied with the frame in area mode.
    EXPECT_EQ(f.dst[15], f.src[15]);
}

TEST_F(BumpMapTest, ParameterChangesApplyFromTheNextFrame)
{
    Stream(2, 2);
    TestSample in(16), out(16);  // stride 8: bytes 6, 7, 14, 15 are padding
    // The video itself is the relief from the first frame on, with no
    // offset ever put: a flat grey picture shades to 180 / 255.
    std::vector<BYTE> flat(16, 100);
    in.Fill(flat);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(out.data[0], 100 * 180 / 255);
    filter->put_Elevation(90);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(out.data[3], 100);
    EXPECT_EQ(out.data[13], 100);
    // A new relief in the next frame's video is seen at once: a bright
    // column beside a dark one is a slope (column 1 of each row differs).
    in.Fill({0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0});
    filter->put_Elevation(45);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    // 2 columns wrap onto each other, so gx = 0; 2 rows likewise gy = 0: flat.
    EXPECT_EQ(out.data[3], 255 * 180 / 255);
}

TEST_F(BumpMapTest, TopDownFrameGivesTheBottomUpPicture)
{
    // The same picture stored both ways, with a vertical offset and a
    // slope so that row order matters.
    const LONG w = 4, h = 3, stride = 12;
    std::vector<BYTE> up(36);
    for (size_t i = 0; i < up.size(); ++i) up[i] = static_cast<BYTE>((i * 53) % 251);
    const std::vector<BYTE> down = FlipRows(up, stride);

    auto run = [&](LONG height, const std::vector<BYTE>& frame) {
        HRESULT hr2 = S_OK;
        CQBumpMapFilter* f = new CQEffectFilter<CQBumpMapFilter>(nullptr, &hr2);
        f->AddRef();
        CUpstreamPin up2;
        EXPECT_EQ(ConnectRgb24(f, up2, w, height), S_OK);
        f->put_YOffset(1);
        f->put_Ambient(40);
        EXPECT_EQ(f->StartStreaming(), S_OK);
        TestSample in(36), out(36);
        in.Fill(frame);
        EXPECT_EQ(f->Transform(in.sample, out.sample), S_OK);
        f->StopStreaming();
        f->GetPin(0)->Disconnect();
        f->Release();
        return out.data;
    };
    const std::vector<BYTE> a = run(h, up);
    const std::vector<BYTE> b = run(-h, down);
    EXPECT_EQ(FlipRows(b, stride), a);
    EXPECT_NE(a, up);
}

TEST_F(BumpMapTest, FramesWithoutFittingStatePassThrough)
{
    ASSERT_EQ(ConnectRgb24(filter, upstream, 3, 2), S_OK);
    Frame24 f(3, 2);
    FillPattern(f);
    // No stream started: the frame is copied, whole frame and area alike.
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(f.dst, f.src);
    std::fill(f.dst.begin(), f.dst.end(), BYTE{0xEE});
    filter->ProcessArea(f.Buffers(), f.Area(0, 0, 2, 2));
    EXPECT_EQ(f.dst, f.src);
    // A frame of another size than the stream's buffers is copied as well.
    ASSERT_EQ(filter->StartStreaming(), S_OK);
    Frame24 other(4, 2);
    FillPattern(other);
    filter->ProcessFrame(other.Buffers());
    EXPECT_EQ(other.dst, other.src);
}

TEST_F(BumpMapTest, ReconnectionWhileStreamingResizesTheState)
{
    Stream(2, 2);
    filter->GetPin(0)->Disconnect();
    ASSERT_EQ(ConnectRgb24(filter, upstream, 5, 3), S_OK);
    TestSample in(48), out(48);
    std::vector<BYTE> bytes(48, 90);
    in.Fill(bytes);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    // Processed at the new size: every pixel of the flat frame at 180 / 255.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 15; ++i) EXPECT_EQ(out.data[row * 16 + i], 90 * 180 / 255) << row << "," << i;
    EXPECT_EQ(filter->HeightMap().size(), 48u);
}

TEST_F(BumpMapTest, DepthBelowOneFromSettingsCountsAsOne)
{
    std::map<std::string, LONG> values;
    ASSERT_EQ(SaveSettings(filter, values), S_OK);
    for (LONG depth : {0, -5, INT_MIN}) {
        values["Depth"] = depth;
        ASSERT_EQ(LoadSettings(filter, values), S_OK);
        LONG v = 1;
        filter->get_Depth(&v); EXPECT_EQ(v, depth);  // kept as stored
        if (!filter->InputConnected()) Stream(2, 1);
        Frame24 f(2, 1);
        filter->ProcessFrame(f.Buffers());
        // k = 1530: depth term squared 1530^2, depth-scaled light z 1530 x 180.
        EXPECT_EQ(filter->Light().depthSquared, 2340900);
        EXPECT_EQ(filter->Light().depthLightZ, 275400);
    }
}

TEST_F(BumpMapTest, MapsAndPutsFromAnotherThreadWhileFramesRun)
{
    Stream(4, 3);
    filter->put_UseBuffer(VARIANT_TRUE);
    std::atomic<bool> done{false};
    std::thread client([&] {
        std::vector<BYTE> map(5 * 3 * 3);
        for (LONG i = 0; !done.load(); ++i) {
            std::fill(map.begin(), map.end(), static_cast<BYTE>(i));
            filter->SetMapBuffer(map.data(), i & 1 ? 5 : 2, i & 2 ? 3 : 1);
            filter->put_XOffset(i % 7 - 3);
            filter->put_Elevation(i % 91);
            filter->put_Invert(i & 4 ? VARIANT_TRUE : VARIANT_FALSE);
        }
    });
    Frame24 f(4, 3);
    FillPattern(f);
    for (int i = 0; i < 300; ++i) filter->ProcessFrame(f.Buffers());
    done = true;
    client.join();
    // The last map and puts win on the next frame.
    ASSERT_EQ(FlatMap(4, 3, 77), S_OK);
    filter->put_XOffset(0);
    filter->put_Elevation(45);
    filter->put_Invert(VARIANT_FALSE);
    filter->ProcessFrame(f.Buffers());
    ExpectScaled(f, 180);
}
