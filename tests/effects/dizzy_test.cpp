#include "effects/Dizzy.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "effect_fixtures.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

namespace {
using Pixel = std::vector<BYTE>;

// The blend written per byte, as an independent check of the packed form.
Pixel BlendBytes(const BYTE* h, const BYTE* p)
{
    return {static_cast<BYTE>((3 * h[0] + p[0]) >> 2), static_cast<BYTE>(3 * (h[1] >> 2) + (p[1] >> 2)),
            static_cast<BYTE>(3 * (h[2] >> 2) + (p[2] >> 2))};
}

class DizzyTest : public ::testing::Test {
protected:
    void SetUp() override { filter->AddRef(); }
    void TearDown() override
    {
        if (filter->InputConnected()) filter->GetPin(0)->Disconnect();
        filter->Release();
    }
    // Connects at w x h and starts a stream with the given parameters.
    void Stream(LONG w, LONG h, LONG zoom, LONG speed)
    {
        ASSERT_EQ(ConnectRgb24(filter, upstream, w, h), S_OK);
        filter->put_ZoomLevel(zoom);
        filter->put_RotationSpeed(speed);
        ASSERT_EQ(filter->StartStreaming(), S_OK);
        ASSERT_TRUE(filter->HasHistory());
    }

    HRESULT hr = S_OK;
    CQDizzyFilter* filter = new CQEffectFilter<CQDizzyFilter>(nullptr, &hr);
    CUpstreamPin upstream;
};

// Fills a 4 x 2 region at (x0, row0): pixel k (k = row * 4 + column) gets
// every byte 32k + 4, so the history after one frame holds 8k + 1.
void FillNumbered(Frame24& f, LONG x0, LONG row0)
{
    for (LONG k = 0; k < 8; ++k) {
        const BYTE v = static_cast<BYTE>(32 * k + 4);
        f.SetIn(x0 + k % 4, row0 + k / 4, {v, v, v});
    }
}

// The second frame's pixel when the history came from FillNumbered and the
// input is 101 everywhere: (3(8k+1) + 101) >> 2 = 6k + 26 and 3 * 2k + 25.
Pixel FromHistory(LONG k) { return {static_cast<BYTE>(6 * k + 26), static_cast<BYTE>(6 * k + 25), static_cast<BYTE>(6 * k + 25)}; }

// Worked by hand for a 4 x 2 region at t = 0. Zoom 1: column steps
// (13107, -26214), row origin (209715, 104857). Zoom 2: (6553, -13107),
// (235929, 85196). Index 4 is a sample beyond row 0's right edge.
const LONG kMapZoom1[2][4] = {{7, 7, 3, 3}, {7, 7, 7, 4}};
const LONG kMapZoom2[2][4] = {{7, 7, 3, 3}, {7, 7, 3, 4}};
}  // namespace

TEST_F(DizzyTest, IdentityAndDefaults)
{
    EXPECT_EQ(hr, S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(filter->GetDisplayName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "QUIL Video EFX Dizzy Filter");
    SysFreeString(name);
    CLSID clsid{};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QMVDizzy);
    CAUUID pages{};
    ASSERT_EQ(filter->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], CLSID_QMVDizzyPropertyPage);
    EXPECT_EQ(pages.pElems[1], CLSID_QMVDizzyAbout);
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(filter->RegistryPath(), "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Dizzy");

    void* viaIid = nullptr;
    void* viaDispatch = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IQMVDizzy, &viaIid), S_OK);
    ASSERT_EQ(filter->QueryInterface(IID_IDispatch, &viaDispatch), S_OK);
    EXPECT_EQ(viaIid, viaDispatch);
    auto* dizzy = static_cast<IQMVDizzy*>(viaIid);
    LONG v = 0;
    VARIANT_BOOL b = 0;
    EXPECT_EQ(dizzy->get_ZoomLevel(&v), S_OK);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(dizzy->get_RotationSpeed(&v), S_OK);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(dizzy->get_Enabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(dizzy->get_EffectAreaEnabled(&b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(dizzy->get_ZoomLevel(nullptr), E_POINTER);
    EXPECT_EQ(dizzy->get_RotationSpeed(nullptr), E_POINTER);
    dizzy->Release();
    dizzy->Release();
    EXPECT_FALSE(filter->HasHistory());

    HRESULT created = S_OK;
    CUnknown* made = CQDizzyFilter::CreateInstance(nullptr, &created);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(created, S_OK);
    void* iface = nullptr;
    ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IQMVDizzy, &iface), S_OK);
    static_cast<IQMVDizzy*>(iface)->Release();
}

TEST_F(DizzyTest, PutsClampToTheirRange)
{
    const struct {
        LONG put, stored;
    } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {999, 999}, {1000, 1000}, {1001, 1000}, {INT_MAX, 1000}};
    for (const auto& c : cases) {
        LONG zoom = -7, speed = -7;
        EXPECT_EQ(filter->put_ZoomLevel(c.put), S_OK);
        EXPECT_EQ(filter->put_RotationSpeed(c.put), S_OK);
        filter->get_ZoomLevel(&zoom);
        filter->get_RotationSpeed(&speed);
        EXPECT_EQ(zoom, c.stored) << c.put;
        EXPECT_EQ(speed, c.stored) << c.put;
    }
}

TEST_F(DizzyTest, SettingsRoundTripInKeyOrder)
{
    filter->put_Enabled(VARIANT_FALSE);
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    filter->SetEffectArea(3, 40, 5, 60);
    filter->put_ZoomLevel(777);
    filter->put_RotationSpeed(0);
    std::map<std::string, LONG> saved;
    std::vector<std::string> order;
    ASSERT_EQ(SaveSettings(filter, saved, &order), S_OK);
    EXPECT_EQ(order, (std::vector<std::string>{"Dizzy_Enabled", "Effect_Area_Enabled", "Left", "Top", "Right", "Bottom",
                                               "Zoom_Level", "Rotation_Speed"}));

    HRESULT hr2 = S_OK;
    auto* other = new CQEffectFilter<CQDizzyFilter>(nullptr, &hr2);
    other->AddRef();
    ASSERT_EQ(LoadSettings(other, saved), S_OK);
    std::map<std::string, LONG> again;
    ASSERT_EQ(SaveSettings(other, again), S_OK);
    EXPECT_EQ(again, saved);
    EXPECT_EQ(saved["Dizzy_Enabled"], 0);
    EXPECT_EQ(saved["Effect_Area_Enabled"], 1);
    EXPECT_EQ(saved["Left"], 3);
    EXPECT_EQ(saved["Bottom"], 60);
    EXPECT_EQ(saved["Zoom_Level"], 777);
    EXPECT_EQ(saved["Rotation_Speed"], 0);
    other->Release();
}

TEST_F(DizzyTest, LoadingResetsDefaultsStopsAtAMissingKeyAndAdjustsOnlyAfterACompleteRead)
{
    filter->put_ZoomLevel(500);
    filter->put_RotationSpeed(500);
    // Only the first three keys: the rest keep their defaults, and the
    // negative Left is not raised because the read did not complete.
    EXPECT_EQ(LoadSettings(filter, {{"Dizzy_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Left", -4}}), E_FAIL);
    LONG v = 0;
    filter->GetLeft(&v);
    EXPECT_EQ(v, -4);
    filter->GetRight(&v);
    EXPECT_EQ(v, 1);
    filter->get_ZoomLevel(&v);
    EXPECT_EQ(v, 10);
    filter->get_RotationSpeed(&v);
    EXPECT_EQ(v, 20);

    // A complete read raises the rectangle and takes the rates as stored.
    ASSERT_EQ(LoadSettings(filter, {{"Dizzy_Enabled", 1},
                                    {"Effect_Area_Enabled", 0},
                                    {"Left", -4},
                                    {"Top", -9},
                                    {"Right", 0},
                                    {"Bottom", -2},
                                    {"Zoom_Level", 5000},
                                    {"Rotation_Speed", -3}}),
              S_OK);
    const auto& c = filter->Common();
    EXPECT_EQ(c.left.load(), 0);
    EXPECT_EQ(c.top.load(), 0);
    EXPECT_EQ(c.right.load(), 1);
    EXPECT_EQ(c.bottom.load(), 1);
    filter->get_ZoomLevel(&v);
    EXPECT_EQ(v, 5000);
    filter->get_RotationSpeed(&v);
    EXPECT_EQ(v, -3);
}

// Worked independently (a short Python transcription of the step formulas).
TEST(DizzySteps, MatchIndependentComputation)
{
    const struct {
        LONG w, h;
        double t, zoom;
        DizzySteps expect;
    } cases[] = {
        {4, 2, 0.0, 1.0, {13107, -26214, 209715, 104857}},     // by hand, sway clipped to -M
        {4, 2, 0.0, 2.0, {6553, -13107, 235929, 85196}},       // by hand
        {5, 3, 0.02, 1.01, {12977, -25954, 209579, 120159}},   // defaults, second frame
        {3, 6, 1.3, 1.5, {4369, 13107, 228491, 301274}},       // taller than wide, sway clipped to +M
        {640, 480, 12.34, 1.01, {64485, -301, 319637, 220620}},
    };
    for (const auto& c : cases) {
        const DizzySteps s = DizzySamplingSteps(c.w, c.h, c.t, c.zoom);
        EXPECT_EQ(s.colX, c.expect.colX) << c.w << "x" << c.h;
        EXPECT_EQ(s.colY, c.expect.colY) << c.w << "x" << c.h;
        EXPECT_EQ(s.rowX, c.expect.rowX) << c.w << "x" << c.h;
        EXPECT_EQ(s.rowY, c.expect.rowY) << c.w << "x" << c.h;
    }
    // A 1 x 1 region divides 0 by 0; the conversion is guarded.
    const DizzySteps one = DizzySamplingSteps(1, 1, 0.0, 1.0);
    EXPECT_EQ(one.colX, INT32_MIN);
    EXPECT_EQ(one.rowY, INT32_MIN);
}

TEST_F(DizzyTest, FirstFrameIsAQuarterOfTheInputAndLeavesPadding)
{
    Stream(5, 3, 10, 20);  // stride 16: one padding byte per row
    Frame24 f(5, 3);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<BYTE>(i * 37 + 11);
    filter->ProcessFrame(f.Buffers());
    for (size_t i = 0; i < f.dst.size(); ++i) {
        const bool padding = i % 16 == 15;
        EXPECT_EQ(f.dst[i], padding ? 0xEE : f.src[i] >> 2) << i;
    }
}

TEST_F(DizzyTest, SecondFrameWithDefaultsSamplesTheTurnedHistory)
{
    Stream(5, 3, 10, 20);
    Frame24 f1(5, 3), f2(5, 3);
    for (size_t i = 0; i < f1.src.size(); ++i) {
        f1.src[i] = static_cast<BYTE>(i * 13 + 7);
        f2.src[i] = static_cast<BYTE>(250 - i * 5);
    }
    filter->ProcessFrame(f1.Buffers());
    filter->ProcessFrame(f2.Buffers());
    EXPECT_DOUBLE_EQ(filter->Phase(), 0.04);
    // Sample indices for t = 0.02 and zoom 1.01, computed independently;
    // 13 and 9 in the last row wrap in from the row before.
    const LONG map[3][5] = {{8, 8, 8, 3, 3}, {13, 8, 8, 4, 4}, {13, 9, 9, 9, 4}};
    for (LONG row = 0; row < 3; ++row)
        for (LONG x = 0; x < 5; ++x) {
            const LONG k = map[row][x];
            EXPECT_EQ(f2.OutPixel(x, row), BlendBytes(f1.Out(k % 5, k / 5), f2.In(x, row))) << x << "," << row;
        }
}

TEST_F(DizzyTest, RotationSpeedZeroKeepsThePhaseAtZero)
{
    Stream(4, 2, 0, 0);
    Frame24 f(4, 2);
    FillNumbered(f, 0, 0);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(filter->Phase(), 0.0);
    std::fill(f.src.begin(), f.src.end(), BYTE{101});
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(filter->Phase(), 0.0);
    for (LONG row = 0; row < 2; ++row)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(f.OutPixel(x, row), FromHistory(kMapZoom1[row][x])) << x << "," << row;
}

TEST_F(DizzyTest, PhaseWrapsToZeroPastItsLimit)
{
    // Stored settings are not clamped, so one step can be 2147483.647.
    ASSERT_EQ(ConnectRgb24(filter, upstream, 1, 1), S_OK);
    ASSERT_EQ(LoadSettings(filter, {{"Dizzy_Enabled", 1},
                                    {"Effect_Area_Enabled", 0},
                                    {"Left", 0},
                                    {"Top", 0},
                                    {"Right", 1},
                                    {"Bottom", 1},
                                    {"Zoom_Level", 0},
                                    {"Rotation_Speed", INT_MAX}}),
              S_OK);
    ASSERT_EQ(filter->StartStreaming(), S_OK);
    Frame24 f(1, 1);
    f.SetIn(0, 0, {8, 9, 10});
    filter->ProcessFrame(f.Buffers());
    filter->ProcessFrame(f.Buffers());
    EXPECT_DOUBLE_EQ(filter->Phase(), 4294967.294);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(filter->Phase(), 0.0);
    // A new stream starts again from a black history at phase 0.
    ASSERT_EQ(filter->StartStreaming(), S_OK);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(f.OutPixel(0, 0), (Pixel{2, 2, 2}));
}

TEST_F(DizzyTest, AreaModeConfinesTheTrail)
{
    // 6 x 4 bottom-up with the area (1, 1)-(5, 3): a 4 x 2 region from
    // buffer row 1, column 1.
    Stream(6, 4, 0, 0);
    Frame24 f(6, 4);
    const EffectArea area = f.Area(1, 1, 5, 3);
    ASSERT_EQ(area.originRow, 1);
    std::fill(f.src.begin(), f.src.end(), BYTE{255});
    FillNumbered(f, 1, 1);
    filter->ProcessArea(f.Buffers(), area);
    for (LONG row = 0; row < 4; ++row)
        for (LONG x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && row >= 1 && row < 3;
            const BYTE v = inside ? static_cast<BYTE>(8 * ((row - 1) * 4 + x - 1) + 1) : 255;
            EXPECT_EQ(f.OutPixel(x, row), (Pixel{v, v, v})) << x << "," << row;
        }

    // Outside the area the output is the input; inside, samples come only
    // from the area's own history (index 4 wraps to the area's next row).
    std::fill(f.src.begin(), f.src.end(), BYTE{200});
    for (LONG k = 0; k < 8; ++k) f.SetIn(1 + k % 4, 1 + k / 4, {101, 101, 101});
    filter->ProcessArea(f.Buffers(), area);
    for (LONG row = 0; row < 4; ++row)
        for (LONG x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && row >= 1 && row < 3;
            const Pixel expect = inside ? FromHistory(kMapZoom1[row - 1][x - 1]) : Pixel{200, 200, 200};
            EXPECT_EQ(f.OutPixel(x, row), expect) << x << "," << row;
        }

    // An empty area leaves a plain copy.
    f.dst.assign(f.dst.size(), 0xEE);
    filter->ProcessArea(f.Buffers(), f.Area(3, 1, 3, 3));
    EXPECT_EQ(f.dst, f.src);
}

TEST_F(DizzyTest, ChangesBetweenFramesTakeEffectOnTheNextFrame)
{
    Stream(4, 2, 0, 0);
    filter->put_Enabled(VARIANT_TRUE);
    TestSample in(24), out(24, 0xEE);
    for (LONG k = 0; k < 8; ++k) std::fill_n(in.data.begin() + k * 3, 3, static_cast<BYTE>(32 * k + 4));
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    for (LONG k = 0; k < 8; ++k) EXPECT_EQ(out.data[k * 3 + 1], 8 * k + 1);

    // A disabled frame is a copy and leaves the history and phase alone.
    filter->put_Enabled(VARIANT_FALSE);
    filter->put_RotationSpeed(1000);
    std::fill(in.data.begin(), in.data.end(), BYTE{101});
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(out.data, in.data);
    EXPECT_EQ(filter->Phase(), 0.0);

    // Re-enabled with zoom 2: this frame uses the new zoom at phase 0 on the
    // first frame's history, and advances the phase by the new speed.
    filter->put_Enabled(VARIANT_TRUE);
    filter->put_ZoomLevel(1000);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    for (LONG k = 0; k < 8; ++k)
        EXPECT_EQ(Pixel(out.data.begin() + k * 3, out.data.begin() + k * 3 + 3), FromHistory(kMapZoom2[k / 4][k % 4]))
            << k;
    EXPECT_EQ(filter->Phase(), 1.0);
}

TEST_F(DizzyTest, TopDownFramesGiveTheSamePictureAsBottomUp)
{
    Stream(3, 4, 10, 20);
    HRESULT hr2 = S_OK;
    auto* topDown = new CQEffectFilter<CQDizzyFilter>(nullptr, &hr2);
    topDown->AddRef();
    CUpstreamPin upstream2;
    ASSERT_EQ(ConnectRgb24(topDown, upstream2, 3, -4), S_OK);
    ASSERT_EQ(topDown->StartStreaming(), S_OK);

    const size_t stride = 12;
    TestSample up(48), upOut(48), down(48), downOut(48);
    for (int frame = 0; frame < 3; ++frame) {
        for (size_t i = 0; i < 48; ++i) up.data[i] = static_cast<BYTE>(i * 29 + frame * 71);
        for (size_t r = 0; r < 4; ++r)
            std::copy_n(up.data.begin() + r * stride, stride, down.data.begin() + (3 - r) * stride);
        ASSERT_EQ(filter->Transform(up.sample, upOut.sample), S_OK);
        ASSERT_EQ(topDown->Transform(down.sample, downOut.sample), S_OK);
        for (size_t r = 0; r < 4; ++r)
            EXPECT_TRUE(std::equal(upOut.data.begin() + r * stride, upOut.data.begin() + r * stride + 9,
                                   downOut.data.begin() + (3 - r) * stride))
                << "frame " << frame << " row " << r;
    }
    topDown->GetPin(0)->Disconnect();
    topDown->Release();
}

namespace {
class CNoMemoryDizzy : public CQEffectFilter<CQDizzyFilter> {
public:
    using CQEffectFilter::CQEffectFilter;

protected:
    std::unique_ptr<BYTE[]> AllocateHistory(size_t) override { return nullptr; }
};

// Both routines copy the frame unchanged when there is no fitting history.
void ExpectPassThrough(CQDizzyFilter* f, LONG w, LONG h, const char* why)
{
    Frame24 frame(w, h);
    for (size_t i = 0; i < frame.src.size(); ++i) frame.src[i] = static_cast<BYTE>(i * 11 + 1);
    frame.dst.assign(frame.dst.size(), 0xEE);
    f->ProcessFrame(frame.Buffers());
    EXPECT_EQ(frame.dst, frame.src) << why << ", whole frame";
    frame.dst.assign(frame.dst.size(), 0xEE);
    f->ProcessArea(frame.Buffers(), frame.Area(0, 0, w, h));
    EXPECT_EQ(frame.dst, frame.src) << why << ", area";
}
}  // namespace

TEST_F(DizzyTest, PassesFramesThroughWithoutAFittingHistory)
{
    ExpectPassThrough(filter, 4, 2, "before streaming");

    Stream(4, 2, 10, 20);
    ExpectPassThrough(filter, 3, 2, "narrower frame");
    ExpectPassThrough(filter, 4, 3, "taller frame");
    // The stream state was not touched: a fitting frame is still the first.
    EXPECT_EQ(filter->Phase(), 0.0);
    Frame24 f(4, 2);
    std::fill(f.src.begin(), f.src.end(), BYTE{40});
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(f.OutPixel(3, 1), (Pixel{10, 10, 10}));

    ASSERT_EQ(filter->StopStreaming(), S_OK);
    EXPECT_FALSE(filter->HasHistory());
    ExpectPassThrough(filter, 4, 2, "after stop");

    HRESULT hr2 = S_OK;
    auto* starved = new CNoMemoryDizzy(nullptr, &hr2);
    starved->AddRef();
    CUpstreamPin upstream2;
    ASSERT_EQ(ConnectRgb24(starved, upstream2, 4, 2), S_OK);
    EXPECT_EQ(starved->StartStreaming(), S_OK);
    EXPECT_FALSE(starved->HasHistory());
    ExpectPassThrough(starved, 4, 2, "no memory");
    starved->GetPin(0)->Disconnect();
    starved->Release();
}

TEST_F(DizzyTest, PutsFromAnotherThreadWhileFramesRun)
{
    Stream(8, 6, 10, 20);
    std::atomic<bool> done{false};
    std::thread client([&] {
        for (LONG i = 0; !done.load(); ++i) {
            filter->put_ZoomLevel(i % 1001);
            filter->put_RotationSpeed((i * 7) % 1001);
            filter->put_EffectAreaEnabled(i & 1 ? VARIANT_TRUE : VARIANT_FALSE);
            filter->SetEffectArea(i % 9 - 1, i % 11, i % 5, i % 8);
        }
    });
    TestSample in(8 * 6 * 3), out(8 * 6 * 3);
    for (size_t i = 0; i < in.data.size(); ++i) in.data[i] = static_cast<BYTE>(i * 17);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    done = true;
    client.join();
    // Whatever the trail holds, an area frame leaves the outside as it came.
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    filter->SetEffectArea(2, 6, 1, 4);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    for (LONG row = 0; row < 6; ++row)
        for (LONG x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 6 && row >= 6 - 4 && row < 6 - 1;
            if (inside) continue;
            const size_t at = static_cast<size_t>(row * 24 + x * 3);
            EXPECT_TRUE(std::equal(out.data.begin() + at, out.data.begin() + at + 3, in.data.begin() + at)) << x << "," << row;
        }
}
