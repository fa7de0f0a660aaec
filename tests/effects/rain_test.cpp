// Expected heights, pixel sources, shower states and generator states come
// from rain_reference.py, an independent model of the effect.
#include "effects/Rain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <tuple>

#include "effect_fixtures.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

namespace {
// Coordinates are buffer positions, with y counted in buffer rows, not picture rows. A source
// equal to the pixel's own place need not be listed.
struct Move {
    LONG x, y, sx, sy;  // output pixel (x, y) shows input pixel (sx, sy)
};

// Every output pixel equals the input pixel at the same place, except the
// listed ones.
void ExpectMoves(Frame24& frame, const std::vector<Move>& moves)
{
    // Looking each pixel up in a map lets the whole frame be checked, so a pixel that moves
    // without being listed fails just like a listed one that stays. If a pixel is listed twice,
    // the later entry wins.
    std::map<std::pair<LONG, LONG>, std::pair<LONG, LONG>> source;
    for (const Move& m : moves) source[{m.x, m.y}] = {m.sx, m.sy};
    for (LONG y = 0; y < frame.height; ++y)
        for (LONG x = 0; x < frame.width; ++x) {
            auto it = source.find({x, y});
            const auto [sx, sy] = it == source.end() ? std::pair<LONG, LONG>{x, y} : it->second;
            EXPECT_TRUE(OutIs(frame, x, y, sx, sy)) << "pixel " << x << "," << y;
        }
}

// Tuples give the state equality and a readable failure message. The order here must match the
// literals in the shower tests, where std::get<1> is taken as the phase.
auto Tuple(const CQRainFilter::ShowerState& s)
{
    return std::make_tuple(s.counter, s.phase, s.step, s.peak, s.intensity, s.amplitude, s.probability);
}
using ShowerTuple = decltype(Tuple(CQRainFilter::ShowerState{}));

// The input carries its own coordinates, so an output pixel reveals which input pixel it was taken
// from. That is what lets ExpectMoves compare positions instead of colours.
Frame24 Coords(LONG w, LONG h)
{
    Frame24 frame(w, h);
    FillCoordinates(frame);
    return frame;
}

// Relies on a new CQRandom starting from the same state as a new filter's generator, and on Draw
// returning the state it leaves behind. Needs at least one draw: with 0 the result is 0, not the
// starting state.
uint32_t AfterDraws(int draws)
{
    CQRandom r;
    uint32_t v = 0;
    for (int i = 0; i < draws; ++i) v = r.Draw();
    return v;
}

// Stands in for a filter that runs out of memory when streaming starts. StartStreaming still
// answers S_OK, as Streaming expects, and the frames must then pass through unchanged.
class CFailingRain : public CQEffectFilter<CQRainFilter> {
public:
    explicit CFailingRain(HRESULT* phr) : CQEffectFilter(nullptr, phr) {}

protected:
    bool AllocateStreamState(size_t) override { return false; }
};

// Holds one reference on each filter handed to Keep and gives it back at the end of the test, so
// tests can use plain pointers without releasing them.
class RainTest : public ::testing::Test {
protected:
    ~RainTest() override
    {
        for (CQRainFilter* f : filters) {
            // Disconnecting comes before Release because the pin belongs to the filter. The
            // upstream member is still alive here, since members are destroyed after the
            // destructor body.
            if (f->InputConnected()) f->GetPin(0)->Disconnect();
            f->Release();
        }
    }
    // Takes the reference that the destructor releases. An object fresh from new or CreateInstance
    // has none yet, as is usual for CUnknown, so each filter must pass through here exactly once.
    CQRainFilter* Keep(CQRainFilter* f)
    {
        f->AddRef();
        filters.push_back(f);
        return f;
    }
    CQRainFilter* Make()
    {
        HRESULT hr = S_OK;
        return Keep(new CQEffectFilter<CQRainFilter>(nullptr, &hr));
    }
    // A filter connected at width x height, streaming with these parameters.
    CQRainFilter* Streaming(LONG w, LONG h, bool randomRain, LONG density, LONG waveSpeed, CQRainFilter* f = nullptr)
    {
        if (!f) f = Make();
        EXPECT_EQ(ConnectRgb24(f, upstream, w, h), S_OK);
        f->put_RandomRain(randomRain ? VARIANT_TRUE : VARIANT_FALSE);
        f->put_Density(density);
        f->put_WaveSpeed(waveSpeed);
        EXPECT_EQ(f->StartStreaming(), S_OK);
        return f;
    }
    // Stores a value as a settings load would, bypassing the put's clamp.
    static void LoadStored(CQRainFilter* f, const char* key, LONG value)
    {
        std::map<std::string, LONG> values;
        ASSERT_EQ(SaveSettings(f, values), S_OK);
        values[key] = value;
        ASSERT_EQ(LoadSettings(f, values), S_OK);
    }
    // Advances the water and the generator by count frames; the pictures are thrown away. The size
    // must match the connected one, or the frames are copied and nothing advances.
    static void Frames(CQRainFilter* f, LONG w, LONG h, int count)
    {
        Frame24 frame = Coords(w, h);
        for (int i = 0; i < count; ++i) f->ProcessFrame(frame.Buffers());
    }

    CUpstreamPin upstream;
    std::vector<CQRainFilter*> filters;
};
}  // namespace

TEST_F(RainTest, SmallestFrameGivesFiveByFiveWaterWithEveryDropOnTheCentre)
{
    CQRainFilter* f = Streaming(8, 8, false, 3, 1);
    // The grid has one cell per two pixels plus one: 8 / 2 + 1 = 5. The outermost cells stay 0 in
    // the expected grid below.
    ASSERT_EQ(f->GridWidth(), 5);
    ASSERT_EQ(f->GridHeight(), 5);
    Frame24 frame = Coords(8, 8);
    f->ProcessFrame(frame.Buffers());

    // Three drops on cell (2, 2), then one step.
    const std::vector<int32_t> grid{0, 0,      0,      0,      0, 0, -27904, -32128, -27904, 0, 0, -32128, -32768,
                                    -32128, 0, 0, -27904, -32128, -27904, 0, 0,      0,      0,      0, 0};
    EXPECT_EQ(std::vector<int32_t>(f->CurrentGrid(), f->CurrentGrid() + 25), grid);
    // Three drops take 1 + 2 * 3 = 7 draws from the starting state.
    EXPECT_EQ(f->GeneratorState(), 1051550459u);
    ExpectMoves(frame, {{2, 4, 2, 3}, {2, 5, 2, 4}, {2, 6, 2, 5}, {3, 4, 3, 3}, {3, 5, 3, 4}, {3, 6, 3, 5},
                        {4, 2, 3, 2}, {4, 3, 3, 3}, {4, 4, 3, 3}, {4, 5, 3, 4}, {4, 6, 3, 5}, {4, 7, 3, 7},
                        {5, 2, 4, 2}, {5, 3, 4, 3}, {5, 4, 4, 3}, {5, 5, 4, 4}, {5, 6, 4, 5}, {5, 7, 4, 7},
                        {6, 2, 5, 2}, {6, 3, 5, 3}, {6, 4, 5, 3}, {6, 5, 5, 4}, {6, 6, 5, 5}, {6, 7, 5, 7},
                        {7, 4, 7, 3}, {7, 5, 7, 4}, {7, 6, 7, 5}});
}

TEST_F(RainTest, FixedRainDrawsOnceForTheAmplitudeAndTwicePerDrop)
{
    struct Case {
        LONG density;
        bool stored;  // read from settings, not put
        int drops;
    };
    // The stored cases show that the limit is applied again when a frame runs: 1000 gives 100
    // drops and so 1 + 2 * 100 = 201 draws, while 0 and -7 give one drop and 3 draws.
    for (const Case& c : {Case{1, false, 1}, Case{100, false, 100}, Case{1000, true, 100}, Case{0, true, 1},
                          Case{-7, true, 1}}) {
        CQRainFilter* f = Streaming(40, 30, false, c.density, 1);
        // Streaming has already put the clamped density, so the raw value must be loaded after it
        // and before the first frame.
        if (c.stored) LoadStored(f, "Density", c.density);
        Frames(f, 40, 30, 1);
        EXPECT_EQ(f->GeneratorState(), AfterDraws(1 + 2 * c.drops)) << c.density;
        LONG kept = 0;
        f->get_Density(&kept);
        // Running a frame must not write the limited value back: a stored 1000 still reads as
        // 1000. For the put cases the density equals the number of drops.
        EXPECT_EQ(kept, c.stored ? c.density : c.drops);
    }
}

TEST_F(RainTest, StoredWaveSpeedBeyondTheRangeRunsAtTheLimit)
{
    CQRainFilter* ten = Streaming(16, 16, false, 5, 10);
    CQRainFilter* fifty = Streaming(16, 16, false, 5, 10);
    LoadStored(fifty, "Wave_Speed", 50);
    // Speed 9 is the counter-check. Without a speed that gives different water, the match between
    // 10 and 50 could also mean that speed has no effect at all.
    CQRainFilter* nine = Streaming(16, 16, false, 5, 9);
    Frame24 a = Coords(16, 16), b = Coords(16, 16), c = Coords(16, 16);
    for (int i = 0; i < 2; ++i) {
        ten->ProcessFrame(a.Buffers());
        fifty->ProcessFrame(b.Buffers());
        nine->ProcessFrame(c.Buffers());
    }
    const size_t cells = 9 * 9;
    // An exact match is possible because each new filter's generator starts from the same state,
    // so the drops fall in the same places.
    EXPECT_TRUE(std::equal(ten->CurrentGrid(), ten->CurrentGrid() + cells, fifty->CurrentGrid()));
    EXPECT_FALSE(std::equal(ten->CurrentGrid(), ten->CurrentGrid() + cells, nine->CurrentGrid()));
    EXPECT_EQ(a.dst, b.dst);
    LONG kept = 0;
    fifty->get_WaveSpeed(&kept);
    EXPECT_EQ(kept, 50);
}

TEST_F(RainTest, FlatWaterMovesOnlyPixelsNearTheDropAndOddEdgesShowTheInput)
{
    CQRainFilter* f = Streaming(17, 13, false, 1, 1);
    const int8_t* map = f->DisplacementMap();
    // Before the first frame the map must be zero throughout: two signed bytes for each of the 9 x
    // 7 cells (17 / 2 + 1 and 13 / 2 + 1).
    EXPECT_TRUE(std::all_of(map, map + 2 * 9 * 7, [](int8_t d) { return d == 0; }));
    Frame24 frame = Coords(17, 13);
    f->ProcessFrame(frame.Buffers());
    // Column 16 and row 12 have no block; they must come from the input.
    ExpectMoves(frame,
                {{6, 6, 6, 5},    {6, 7, 6, 6},    {6, 8, 6, 7},    {6, 9, 6, 8},    {6, 10, 6, 9},   {7, 6, 7, 5},
                 {7, 7, 7, 6},    {7, 8, 7, 7},    {7, 9, 7, 8},    {7, 10, 7, 9},   {8, 6, 8, 5},    {8, 7, 8, 6},
                 {8, 8, 8, 7},    {8, 9, 8, 8},    {8, 10, 8, 9},   {9, 6, 9, 5},    {9, 7, 9, 6},    {9, 8, 9, 7},
                 {9, 9, 9, 8},    {9, 10, 9, 9},   {10, 6, 10, 5},  {10, 7, 10, 6},  {10, 8, 10, 7},  {10, 9, 10, 8},
                 {10, 10, 10, 9}, {11, 6, 11, 5},  {11, 7, 11, 6},  {11, 8, 11, 7},  {11, 9, 11, 8},  {11, 10, 11, 9},
                 {12, 2, 11, 2},  {12, 3, 11, 3},  {12, 4, 11, 4},  {12, 5, 11, 5},  {12, 6, 11, 5},  {12, 7, 11, 6},
                 {12, 8, 11, 7},  {12, 9, 11, 8},  {12, 10, 11, 9}, {12, 11, 11, 11}, {13, 2, 12, 2}, {13, 3, 12, 3},
                 {13, 4, 12, 4},  {13, 5, 12, 5},  {13, 6, 12, 5},  {13, 7, 12, 6},  {13, 8, 12, 7},  {13, 9, 12, 8},
                 {13, 10, 12, 9}, {13, 11, 12, 11}, {14, 2, 13, 2}, {14, 3, 13, 3},  {14, 4, 13, 4},  {14, 5, 13, 5},
                 {14, 6, 13, 5},  {14, 7, 13, 6},  {14, 8, 13, 7},  {14, 9, 13, 8},  {14, 10, 13, 9}, {14, 11, 13, 11},
                 {15, 6, 15, 5},  {15, 7, 15, 6},  {15, 8, 15, 7},  {15, 9, 15, 8},  {15, 10, 15, 9}});
}

// Writing t for bits 15 to 22 of the difference, the result is t * t below 128 and -(256 - t) *
// (256 - t) from 128 up, of which only the low byte is kept.
TEST(RainSlope, SignedSquareOfTheScaledDifferenceCutToAByte)
{
    struct Case {
        int32_t difference;
        int8_t slope;
    };
    // The low byte can flip the sign: 12 * 12 = 144 = 0x90 reads as -112. 0x7FFF is less than one
    // unit and gives 0, but -1 has all bits set, so t = 255 and the result is -1. 16 * 16 = 256
    // leaves a low byte of 0, and 256 + 12 wraps to t = 12.
    for (const Case& c : {Case{12 << 15, -112},  // 144 as a signed byte
                          Case{-(12 << 15), 112},  // t = 244: -144, low byte 0x70
                          Case{11 << 15, 121}, Case{1 << 15, 1}, Case{0x7FFF, 0}, Case{-1, -1},
                          Case{127 << 15, 1},  // 16129 = 0x3F01
                          Case{128 << 15, 0},  // -16384
                          Case{16 << 15, 0}, Case{(256 + 12) << 15, -112}}) {
        EXPECT_EQ(CQRainFilter::Slope(c.difference), c.slope) << c.difference;
    }
}

// The counter falls by one per frame and the next phase begins on the frame after it reaches 0.
// Phase 1 shows 99 at frame 1 and 0 at frame 100, so phase 2 begins at frame 101; its 111 puts
// phase 3 at 101 + 111 + 1 = 213.
TEST_F(RainTest, ShowerRunsThroughItsPhasesFromAReset)
{
    CQRainFilter* f = Streaming(8, 8, true, 8, 1);
    EXPECT_EQ(Tuple(f->Shower()), Tuple(CQRainFilter::ShowerState{0, 0, 0, 1, 1, 0, 0}));
    // The state after the first frame of each phase (counter, phase, step,
    // peak, intensity, amplitude, probability).
    const std::vector<std::pair<int, ShowerTuple>> firsts{
        {1, {99, 1, 167772, 8, 1, -983040, 167772}},
        {101, {111, 2, 1, 8, 2, -983040, 16777215}},
        {213, {1248, 3, 0, 8, 113, -983040, 16777215}},
        {1462, {111, 4, -1, 8, 112, -983040, 16777215}},
        {1574, {296, 5, -56488, 8, 1, -983040, 16720727}},
        {1871, {724, 0, -56488, 8, 1, -983040, 0}},
    };
    Frame24 frame = Coords(8, 8);
    int done = 0;
    LONG phase = 0;
    for (const auto& [n, expected] : firsts) {
        // Stops one frame short of n, so the check below proves that the old phase lasts right up
        // to frame n. Checking frame n alone would miss a phase that began too early.
        for (; done < n - 1; ++done) f->ProcessFrame(frame.Buffers());
        EXPECT_EQ(f->Shower().phase, phase) << "before frame " << n;
        f->ProcessFrame(frame.Buffers());
        ++done;
        EXPECT_EQ(Tuple(f->Shower()), expected) << "frame " << n;
        if (n == 1) {
            EXPECT_EQ(f->GeneratorState(), 3596950572u);
        }
        phase = std::get<1>(expected);
    }
    // The state after all 1871 frames, so one draw too many or too few anywhere in the run shows
    // up here.
    EXPECT_EQ(f->GeneratorState(), 1889608747u);
}

TEST_F(RainTest, SwitchingRandomRainOnStartsANewShower)
{
    CQRainFilter* f = Streaming(8, 8, true, 8, 1);
    Frames(f, 8, 8, 150);
    // Frame 150 is 49 frames after phase 2 began at frame 101, so the counter is 111 - 49 = 62 and
    // the intensity 2 + 49 = 51.
    const ShowerTuple midShower{62, 2, 1, 8, 51, -983040, 16777215};
    ASSERT_EQ(Tuple(f->Shower()), midShower);
    f->put_RandomRain(VARIANT_TRUE);  // already set: nothing changes
    EXPECT_EQ(Tuple(f->Shower()), midShower);
    // Switching off leaves the shower as it was; the reset belongs to the change from off to on,
    // and shows at once, before another frame runs.
    f->put_RandomRain(VARIANT_FALSE);
    EXPECT_EQ(Tuple(f->Shower()), midShower);
    f->put_RandomRain(VARIANT_TRUE);
    EXPECT_EQ(Tuple(f->Shower()), Tuple(CQRainFilter::ShowerState{}));
    Frames(f, 8, 8, 1);
    // The shower is reset but the generator runs on, so this shower differs from a new filter's
    // first one. Its length is 363 + 1 = 364 frames, which gives a step of 16777215 / 364 = 46091.
    EXPECT_EQ(Tuple(f->Shower()), ShowerTuple(363, 1, 46091, 4, 1, -1048576, 46091));
    EXPECT_EQ(f->GeneratorState(), 1239166657u);
}

TEST_F(RainTest, AreaUnderFourPixelsCopiesAndFreezesTheWater)
{
    CQRainFilter* f = Streaming(16, 16, false, 5, 2);
    // Two frames set the water moving first; on flat water without drops, an unchanged grid would
    // prove little.
    Frames(f, 16, 16, 2);
    struct Case {
        LONG left, top, right, bottom;
        bool frozen;
    };
    // Three pixels in either direction are enough to freeze the water, however long the other side
    // is. The 4 x 4 area is the smallest that runs, and shows that the comparison can detect a
    // change.
    for (const Case& c : {Case{0, 0, 3, 16, true}, Case{0, 0, 16, 3, true}, Case{2, 5, 5, 8, true},
                          Case{6, 6, 10, 10, false}}) {
        const std::vector<int32_t> before(f->CurrentGrid(), f->CurrentGrid() + 81);
        const uint32_t generator = f->GeneratorState();
        Frame24 frame = Coords(16, 16);
        f->ProcessArea(frame.Buffers(), frame.Area(c.left, c.top, c.right, c.bottom));
        const std::vector<int32_t> after(f->CurrentGrid(), f->CurrentGrid() + 81);
        EXPECT_EQ(after == before, c.frozen) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        // The generator must stand still together with the grid, so that a skipped area does not
        // shift where later drops fall.
        EXPECT_EQ(f->GeneratorState() == generator, c.frozen);
        if (c.frozen) {
            EXPECT_EQ(frame.dst, frame.src);
        }
    }
}

TEST_F(RainTest, AreaRendersTheBlocksAtItsRightAndLowerEdgeToo)
{
    CQRainFilter* f = Streaming(24, 20, false, 20, 3);
    // Three frames with many drops make the water rough enough for blocks to take their pixels
    // from far away.
    Frames(f, 24, 20, 3);
    Frame24 frame = Coords(24, 20);
    // Columns 5..13, picture rows 4..11 = buffer rows 8..15. Blocks start at
    // x 6..14 and y 8..16, so columns 14, 15 and rows 16, 17 are written too.
    f->ProcessArea(frame.Buffers(), frame.Area(5, 4, 14, 12));
    // Column 5 lies before the first block at x = 6, so it is not listed and must show its own
    // input. Sources may lie outside the area but stay inside the frame: (6, 8) shows (0, 0), and
    // row 19 is the last one that can be read.
    ExpectMoves(
        frame,
        {{6, 8, 0, 0},    {6, 9, 0, 0},    {6, 10, 10, 0},  {6, 11, 10, 0},  {6, 12, 15, 12},  {6, 13, 15, 13},
         {6, 14, 10, 14}, {6, 15, 10, 19}, {6, 16, 6, 19},  {6, 17, 6, 19},  {7, 8, 2, 0},     {7, 9, 2, 0},
         {7, 10, 8, 0},   {7, 11, 8, 0},   {7, 12, 12, 12}, {7, 13, 12, 13}, {7, 14, 9, 14},   {7, 15, 9, 19},
         {7, 16, 7, 19},  {7, 17, 7, 19},  {8, 8, 7, 8},    {8, 9, 7, 5},    {8, 10, 7, 1},    {8, 11, 7, 6},
         {8, 12, 9, 11},  {8, 13, 9, 11},  {8, 14, 8, 10},  {8, 15, 8, 19},  {8, 16, 8, 19},   {8, 17, 8, 19},
         {9, 8, 8, 8},    {9, 9, 8, 5},    {9, 10, 8, 1},   {9, 11, 8, 6},   {9, 12, 8, 11},   {9, 13, 8, 11},
         {9, 14, 9, 10},  {9, 15, 9, 19},  {9, 16, 9, 19},  {9, 17, 9, 19},  {10, 8, 9, 8},    {10, 9, 9, 9},
         {10, 10, 9, 9},  {10, 11, 9, 9},  {10, 12, 6, 8},  {10, 13, 6, 9},  {10, 14, 9, 10},  {10, 15, 9, 11},
         {10, 16, 9, 12}, {10, 17, 9, 19}, {11, 8, 10, 8},  {11, 9, 10, 9},  {11, 10, 10, 9},  {11, 11, 10, 9},
         {11, 12, 11, 8}, {11, 13, 11, 9}, {11, 14, 11, 10}, {11, 15, 11, 11}, {11, 16, 12, 12}, {11, 17, 12, 19},
         {12, 8, 11, 8},  {12, 9, 11, 7},  {12, 10, 11, 6}, {12, 11, 11, 9}, {12, 12, 16, 11}, {12, 13, 16, 8},
         {12, 14, 13, 5}, {12, 15, 13, 11}, {12, 16, 16, 16}, {12, 17, 16, 19}, {13, 9, 13, 7},  {13, 10, 13, 6},
         {13, 11, 13, 9}, {13, 12, 15, 11}, {13, 13, 15, 8}, {13, 14, 14, 5}, {13, 15, 14, 11}, {13, 16, 15, 16},
         {13, 17, 15, 19}, {14, 8, 15, 8},  {14, 9, 15, 9},  {14, 10, 15, 11}, {14, 11, 15, 10}, {14, 12, 15, 8},
         {14, 13, 15, 9}, {14, 14, 15, 10}, {14, 15, 15, 13}, {14, 16, 14, 15}, {15, 10, 15, 11}, {15, 11, 15, 10},
         {15, 12, 14, 8}, {15, 13, 14, 9}, {15, 14, 14, 10}, {15, 15, 14, 13}, {15, 16, 15, 15}});
}

TEST_F(RainTest, FramesPassThroughWithoutUsableWater)
{
    HRESULT hr = S_OK;
    struct Case {
        const char* name;
        CQRainFilter* filter;
        LONG width, height;  // of the frame handed over
    };
    CQRainFilter* notStarted = Make();
    ASSERT_EQ(ConnectRgb24(notStarted, upstream, 8, 8), S_OK);
    CQRainFilter* stopped = Streaming(8, 8, false, 5, 1);
    stopped->StopStreaming();
    // Keep runs before Streaming, so the filter already has its reference when it is connected.
    CQRainFilter* failed = Streaming(8, 8, false, 5, 1, Keep(new CFailingRain(&hr)));
    CQRainFilter* disconnected = Make();
    ASSERT_EQ(ConnectRgb24(disconnected, upstream, 8, 8), S_OK);
    disconnected->GetPin(0)->Disconnect();  // geometry 0 x 0
    disconnected->StartStreaming();
    // This filter has valid water for 8 x 8; the last two cases hand it frames of another size,
    // for which that grid does not fit.
    CQRainFilter* resized = Streaming(8, 8, false, 5, 1);
    for (const Case& c : {Case{"not started", notStarted, 8, 8}, Case{"stopped", stopped, 8, 8},
                          Case{"allocation failed", failed, 8, 8}, Case{"disconnected", disconnected, 8, 8},
                          Case{"wider frame", resized, 10, 8}, Case{"taller frame", resized, 8, 12}}) {
        // An unchanged generator shows that no drops were made, which equal pictures alone could
        // not tell from drops that happened to move nothing.
        const uint32_t generator = c.filter->GeneratorState();
        Frame24 whole = Coords(c.width, c.height), area = Coords(c.width, c.height);
        c.filter->ProcessFrame(whole.Buffers());
        c.filter->ProcessArea(area.Buffers(), area.Area(0, 0, c.width, c.height));
        EXPECT_EQ(whole.dst, whole.src) << c.name;
        EXPECT_EQ(area.dst, area.src) << c.name;
        EXPECT_EQ(c.filter->GeneratorState(), generator) << c.name;
    }
    EXPECT_EQ(failed->CurrentGrid(), nullptr);
}

TEST_F(RainTest, InputNeedsAtLeastEightByEightPixels)
{
    CQRainFilter* f = Make();
    // A plain effect without the rain filter's size rule, used to learn what the base class
    // answers.
    CTestEffect base;
    struct Case {
        CMediaType type;
        HRESULT expected;
    };
    // Both sides have to reach 8, and a negative height, which marks a top-down picture, is
    // refused too. The rule holds for 8-bit grey input as well as for RGB24.
    for (const Case& c : {Case{MakeRgb24(8, 8), S_OK}, Case{MakeRgb24(640, 480), S_OK},
                          Case{MakeRgb24(7, 8), E_INVALIDARG}, Case{MakeRgb24(8, 7), E_INVALIDARG},
                          Case{MakeRgb24(8, -8), E_INVALIDARG}, Case{MakeGray8(7, 7, 256, 0), E_INVALIDARG},
                          Case{MakeGray8(8, 8, 256, 0), S_OK}}) {
        EXPECT_EQ(f->CheckInputType(&c.type), c.expected);
    }
    // What the base refuses is refused with the base's answer.
    CMediaType wrong = MakeVideoType(MEDIASUBTYPE_RGB24, 16, 16, 32);
    EXPECT_EQ(f->CheckInputType(&wrong), base.CheckInputType(&wrong));
    // Equal answers alone would also hold if both accepted the type, so the failure is checked
    // separately.
    EXPECT_TRUE(FAILED(f->CheckInputType(&wrong)));
}

TEST_F(RainTest, PutsClampAndFlagsReadAsSet)
{
    CQRainFilter* f = Make();
    struct Case {
        HRESULT (CQRainFilter::*put)(LONG);
        HRESULT (CQRainFilter::*get)(LONG*);
        LONG value, stored;
    };
    const auto ws = &CQRainFilter::put_WaveSpeed;
    const auto wg = &CQRainFilter::get_WaveSpeed;
    const auto dp = &CQRainFilter::put_Density;
    const auto dg = &CQRainFilter::get_Density;
    for (const Case& c : {Case{ws, wg, -5, 1}, Case{ws, wg, 0, 1}, Case{ws, wg, 1, 1}, Case{ws, wg, 10, 10},
                          Case{ws, wg, 11, 10}, Case{dp, dg, INT_MIN, 1}, Case{dp, dg, 0, 1}, Case{dp, dg, 100, 100},
                          Case{dp, dg, 101, 100}, Case{dp, dg, INT_MAX, 100}}) {
        EXPECT_EQ((f->*c.put)(c.value), S_OK);
        // No expected value is -1, so a get that returns S_OK without writing is caught.
        LONG got = -1;
        EXPECT_EQ((f->*c.get)(&got), S_OK);
        EXPECT_EQ(got, c.stored) << c.value;
    }
    VARIANT_BOOL flag = 0;
    // A nonzero flag other than VARIANT_TRUE counts as set. It reads back as VARIANT_TRUE, which
    // is -1, but is saved as 1.
    EXPECT_EQ(f->put_RandomRain(2), S_OK);
    f->get_RandomRain(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    std::map<std::string, LONG> values;
    SaveSettings(f, values);
    EXPECT_EQ(values["Random_Rain"], 1);
    f->put_RandomRain(VARIANT_FALSE);
    f->get_RandomRain(&flag);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(f->get_WaveSpeed(nullptr), E_POINTER);
    EXPECT_EQ(f->get_Density(nullptr), E_POINTER);
    EXPECT_EQ(f->get_RandomRain(nullptr), E_POINTER);
}

TEST_F(RainTest, SettingsRoundTripInOrderWithDefaultsAndAdjustments)
{
    // The order in which the values are written. Reading follows it too, so it decides which
    // values survive when a load breaks off early.
    const std::vector<std::string> order{"Rain_Enabled", "Effect_Area_Enabled", "Random_Rain", "Left", "Top",
                                         "Right",        "Bottom",              "Wave_Speed",  "Density"};
    CQRainFilter* a = Make();
    // Each value differs from its default, so a load that silently fell back to the defaults could
    // not pass.
    std::map<std::string, LONG> values{{"Rain_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Random_Rain", 0},
                                       {"Left", 10},        {"Top", 20},                {"Right", 300},
                                       {"Bottom", 200},     {"Wave_Speed", 7},          {"Density", 55}};
    ASSERT_EQ(LoadSettings(a, values), S_OK);
    std::map<std::string, LONG> saved;
    std::vector<std::string> written;
    ASSERT_EQ(SaveSettings(a, saved, &written), S_OK);
    EXPECT_EQ(saved, values);
    EXPECT_EQ(written, order);

    // Nothing stored: defaults, and the first read's failure.
    std::map<std::string, LONG> empty;
    // The filter still holds the values loaded above, so finding the defaults afterwards shows
    // that a load resets the parameters before it reads.
    ASSERT_EQ(LoadSettings(a, empty), E_FAIL);
    SaveSettings(a, saved);
    EXPECT_EQ(saved, (std::map<std::string, LONG>{{"Rain_Enabled", 1}, {"Effect_Area_Enabled", 0},
                                                 {"Random_Rain", 1}, {"Left", 0}, {"Top", 0}, {"Right", 1},
                                                 {"Bottom", 1}, {"Wave_Speed", 2}, {"Density", 8}}));

    // A partial read keeps what it read and leaves the rectangle unadjusted.
    std::map<std::string, LONG> partial{
        {"Rain_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Random_Rain", 0}, {"Left", -5}};
    // Reading stops at Top, the first missing key. Left keeps its raw -5 because the rectangle is
    // adjusted only after a complete read, and Top has its default.
    ASSERT_EQ(LoadSettings(a, partial), E_FAIL);
    EXPECT_EQ(a->Common().left.load(), -5);
    EXPECT_EQ(a->Common().effectAreaEnabled.load(), 1);
    EXPECT_EQ(a->Common().top.load(), 0);

    // A complete read raises the rectangle and keeps the other values.
    std::map<std::string, LONG> odd = values;
    odd["Left"] = -5;
    odd["Top"] = -2;
    odd["Right"] = 0;
    odd["Bottom"] = -1;
    odd["Wave_Speed"] = 50;
    odd["Density"] = 0;
    // Left and Top are raised to 0, Right and Bottom to 1. Wave_Speed and Density stay out of
    // range as stored; their limits are applied when a frame runs.
    ASSERT_EQ(LoadSettings(a, odd), S_OK);
    const CommonParams& c = a->Common();
    EXPECT_EQ(std::make_tuple(c.left.load(), c.top.load(), c.right.load(), c.bottom.load()),
              std::make_tuple(0, 0, 1, 1));
    LONG ws = 0, density = -1;
    a->get_WaveSpeed(&ws);
    a->get_Density(&density);
    EXPECT_EQ(ws, 50);
    EXPECT_EQ(density, 0);
}

TEST_F(RainTest, IdentityInterfacesAndPages)
{
    HRESULT hr = S_OK;
    CUnknown* created = CQRainFilter::CreateInstance(nullptr, &hr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(hr, S_OK);
    // CreateInstance hands back an object without a reference, so Keep takes it over like one made
    // with new.
    CQRainFilter* f = Keep(static_cast<CQRainFilter*>(created));

    ExpectIdentity(*f, f, "QUIL Video EFX Rain Filter", CLSID_QMVRainPropertyPage, CLSID_QMVRainAbout, "Rain");

    void* rain = nullptr;
    void* dispatch = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IQMVRain, &rain), S_OK);
    ASSERT_EQ(f->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    // IDispatch must be answered with the IQMVRain pointer itself. Compared as void*, a different
    // base subobject would have another address and fail.
    EXPECT_EQ(rain, dispatch);
    EXPECT_EQ(rain, static_cast<IQMVRain*>(f));
    // Each successful QueryInterface added a reference; without these two calls the filter would
    // outlive the fixture's Release.
    static_cast<IQMVRain*>(rain)->Release();
    static_cast<IQMVRain*>(dispatch)->Release();
}

TEST_F(RainTest, PutsFromAnotherThreadWhileFramesRun)
{
    CQRainFilter* f = Streaming(16, 16, true, 8, 2);
    std::atomic<bool> done{false};
    std::thread client([&] {
        // Runs until the frames are finished. The remainders give densities 0 to 119 and speeds 0
        // to 11, so the clamps are exercised at both ends while the rain mode changes on each
        // pass.
        for (LONG i = 0; !done.load(); ++i) {
            f->put_RandomRain(i & 1 ? VARIANT_TRUE : VARIANT_FALSE);
            f->put_Density(i % 120);
            f->put_WaveSpeed(i % 12);
        }
    });
    Frame24 frame = Coords(16, 16);
    for (int i = 0; i < 300; ++i) f->ProcessFrame(frame.Buffers());
    done = true;
    // Joined before the last check, so no late put can change the mode again; the thread also uses
    // locals of this test by reference.
    client.join();
    // Whatever the interleaving, the next frame after a switch to random
    // rain starts from a reset shower.
    f->put_RandomRain(VARIANT_FALSE);
    f->put_RandomRain(VARIANT_TRUE);
    f->ProcessFrame(frame.Buffers());
    EXPECT_EQ(f->Shower().phase, 1);
}
