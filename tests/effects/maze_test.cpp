/*
 * Checks the maze effect's pixels and its settings. Expected pixels come from a table of
 * precomputed frames, from a formula written out in the test for the case without divisions, or
 * from a second run of the filter on the same picture laid out differently. The settings tests
 * follow values through the put methods, a save and a load, and show that puts clamp while a load
 * keeps some values raw. The pixel tests set the filter through Configure, or leave it at its
 * defaults, before they pass a frame.
 */
#include "effects/Maze.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "effect_fixtures.h"

namespace {
class MazeTest : public ::testing::Test {
protected:
    void SetUp() override { filter->AddRef(); }
    void TearDown() override { filter->Release(); }

    // Divisions and CenterBreak as a settings store hands them over.
    void Configure(LONG divisions, LONG centerBreak)
    {
        // Goes through a settings load rather than the put methods, so the numbers reach the
        // filter unclamped. The eight keys must all be there, or the load fails.
        std::map<std::string, LONG> s{{"Glass_Tile_Enabled", 1},
                          {"Effect_Area_Enabled", 0},
                          {"Center_Break", centerBreak},
                          {"Left", 0},
                          {"Top", 0},
                          {"Right", 1},
                          {"Bottom", 1},
                          {"Divisions", divisions}};
        ASSERT_EQ(LoadSettings(filter, s), S_OK);
    }

    // Owned through the reference taken in SetUp and given back in TearDown; a test must not
    // delete it.
    CQMazeFilter* filter = new CQEffectFilter<CQMazeFilter>(nullptr, nullptr);
};

// Whole frames of the TestFrame pattern, computed separately in Python
// from the algorithm (double precision throughout, the platform's atan2,
// sin and cos); 238 (0xEE) marks row padding left unwritten.
struct MazeCase {
    const char* name;
    LONG w, h, divisions, centerBreak;
    // The complete output buffer with its padding: a 5 x 4 frame has 15 pixel bytes in a 16-byte
    // row, hence 64 values.
    std::vector<BYTE> out;
};

const MazeCase kMazeCases[] = {
    {"twoSectors", 4, 3, 1, 1, {3,   10,  17,  8,   15,  22,  32,  39,  46,  50,  57,  64,  87,  94,  101, 98,  105, 112,
                                124, 131, 138, 140, 147, 154, 119, 126, 133, 163, 170, 177, 200, 207, 214, 196, 203, 210}},
    // No divisions: every pixel blends with the first pixel by its weight.
    {"noDivisions", 3, 2, 0, 1, {3, 10, 17, 10, 17, 24, 18, 25, 32, 238, 238, 238,
                                 17, 24, 31, 78, 85, 92, 94, 101, 108, 238, 238, 238}},
    {"thinSectorsSwapped", 5, 4, 64, 0,
     {3,   10,  17,  24,  31,  38,  45,  52,  59,  66,  73,  80,  87,  94,  101, 238, 115, 122, 129, 136, 143, 150,
      157, 164, 171, 138, 145, 152, 135, 142, 149, 238, 227, 234, 241, 248, 255, 6,   13,  20,  27,  53,  60,  67,
      112, 119, 126, 238, 83,  90,  97,  92,  99,  106, 117, 124, 131, 99,  106, 113, 92,  99,  106, 238}},
    {"defaults", 5, 4, 8, 1,
     {3,   10,  17,  24,  31,  38,  117, 124, 131, 52,  59,  66,  70,  77,  84,  238, 115, 122, 129, 136, 143, 150,
      157, 164, 171, 170, 177, 184, 187, 194, 201, 238, 227, 234, 241, 248, 255, 6,   13,  20,  27,  53,  60,  67,
      112, 119, 126, 238, 100, 107, 114, 185, 192, 54,  85,  92,  99,  99,  106, 113, 92,  99,  106, 238}},
};
}  // namespace

TEST_F(MazeTest, WholeFrameMatchesTheIndependentComputation)
{
    for (const MazeCase& c : kMazeCases) {
        SCOPED_TRACE(c.name);
        // One filter runs the cases in turn, with new sizes and settings each time, so a map kept
        // from the previous case would give wrong bytes.
        Configure(c.divisions, c.centerBreak);
        Frame24 f(c.w, c.h);
        f.Patterned();
        filter->ProcessFrame(f.Buffers());
        // Compares whole buffers, so a write into the row padding fails as well.
        EXPECT_EQ(f.dst, c.out);
        // A second frame reuses the prepared map and gives the same bytes.
        f.dst.assign(f.dst.size(), 0xEE);
        filter->ProcessFrame(f.Buffers());
        EXPECT_EQ(f.dst, c.out);
    }
}

TEST_F(MazeTest, AreaIsTheRegionRoutineOnTheAreaAndLeavesTheRestAsInput)
{
    Configure(8, 1);
    // The 5 x 4 area at columns 2..6, buffer rows 1..4 of a 9 x 6 frame holds
    // exactly what a 5 x 4 whole frame of the same pixels gives.
    Frame24 big(9, 6);
    big.Patterned();
    Frame24 small(5, 4);
    small.Patterned();
    // Copies the 15 bytes of five pixels per row from column 2, buffer row 1 onwards, so both
    // frames hold the same 5 x 4 picture although their strides differ.
    for (LONG row = 0; row < 4; ++row)
        std::memcpy(&small.src[row * small.stride], big.In(2, 1 + row), 15);
    filter->ProcessFrame(small.Buffers());
    // Right and bottom are exclusive: columns 2 to 6, and buffer rows from 6 - 5 = 1 to 4.
    filter->ProcessArea(big.Buffers(), big.Area(2, 1, 7, 5));
    for (LONG row = 0; row < 6; ++row) {
        for (LONG x = 0; x < 9; ++x) {
            const bool inside = row >= 1 && row < 5 && x >= 2 && x < 7;
            // An inside pixel is looked up in the small frame at its place within the area; an
            // outside one must equal the input.
            EXPECT_EQ(big.OutPixel(x, row), inside ? small.OutPixel(x - 2, row - 1) : big.InPixel(x, row))
                << x << "," << row;
        }
    }
    // The first area has no width and the second no height, so each covers no pixel even though
    // its other side spans the frame.
    for (const EffectArea& empty : {big.Area(4, 0, 4, 6), big.Area(0, 3, 9, 3)}) {
        Frame24 g(9, 6);
        g.Patterned();
        filter->ProcessArea(g.Buffers(), empty);
        // The input is copied completely, row padding included.
        EXPECT_EQ(g.dst, g.src);
    }
}

TEST_F(MazeTest, SinglePixelWidthOrHeight)
{
    // Without divisions the expected pixel can be written as one formula, which the loop below
    // evaluates instead of reading a table.
    Configure(0, 1);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{6, 1}}) {
        Frame24 f(w, h);
        f.Patterned();
        filter->ProcessFrame(f.Buffers());
        // No divisions: (x, y) blends with (0, 0) by its weight d; the samples
        // along a single row or column only ever come from the region itself.
        const double cx = w * 0.5, cy = h * 0.5, r = std::sqrt(double(w) * w + double(h) * h) * 0.5;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                // d is the distance from the centre measured in half diagonals, so it is 1 at
                // pixel (0, 0). In the 1 x 5 frame r is sqrt(26) / 2 = 2.55, and pixel (0, 2) lies
                // 0.5 off centre on both axes, so d is 0.707 / 2.55 = 0.28: 28 percent of pixel
                // (0, 0) and 72 percent of its own.
                const double nx = (x - cx) / r, ny = (y - cy) / r, d = std::sqrt(nx * nx + ny * ny);
                // The cast to BYTE cuts the fraction off instead of rounding, so 28.9 counts as
                // 28.
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(f.Out(x, y)[k], static_cast<BYTE>(f.In(0, 0)[k] * d + f.In(x, y)[k] * (1 - d)))
                        << w << "x" << h << " " << x << "," << y;
            }
    }
}

TEST_F(MazeTest, TopDownFrameGivesTheSamePictureAsBottomUp)
{
    Frame24 f(6, 5);
    f.Patterned();
    const auto bottomUp = TransformOnce(filter, 6, 5, f.src);
    // A negative height announces top-down rows, and the input rows are flipped to match, so both
    // calls receive the same picture.
    const auto topDown = TransformOnce(filter, 6, -5, FlipRows(f.src, f.stride));
    // An empty result would also pass the inequality check on the next line.
    ASSERT_FALSE(bottomUp.empty());
    // Makes sure the effect changed the picture; a plain copy would pass the flip comparison
    // below.
    EXPECT_NE(bottomUp, f.src);
    EXPECT_EQ(topDown, FlipRows(bottomUp, f.stride));
}

TEST_F(MazeTest, DefaultsIdentityAndPuts)
{
    IQMVMaze* m = filter;
    VARIANT_BOOL flag = 0;
    LONG v = -1;
    EXPECT_EQ(m->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(m->get_CenterBreak(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(m->get_EffectAreaEnabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(m->get_Divisions(&v), S_OK);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(m->get_Divisions(nullptr), E_POINTER);
    EXPECT_EQ(m->get_CenterBreak(nullptr), E_POINTER);

    // Pairs of the value put and the value read back. Puts clamp into 0 to 64, so -1 is stored as
    // 0 and 65 as 64.
    const std::pair<LONG, LONG> divisions[] = {{INT_MIN, 0}, {-1, 0}, {0, 0},   {1, 1},
                                               {64, 64},     {65, 64}, {INT_MAX, 64}};
    for (const auto& [value, stored] : divisions) {
        EXPECT_EQ(m->put_Divisions(value), S_OK);
        EXPECT_EQ(m->get_Divisions(&v), S_OK);
        EXPECT_EQ(v, stored) << value;
    }
    // Nonzero inputs read back as VARIANT_TRUE, and the final 0 shows that the flag can be cleared
    // again after it was set.
    const std::pair<VARIANT_BOOL, LONG> flags[] = {{0, 0}, {2, 1}, {-1, 1}, {0, 0}};
    for (const auto& [value, stored] : flags) {
        EXPECT_EQ(m->put_CenterBreak(value), S_OK);
        EXPECT_EQ(m->get_CenterBreak(&flag), S_OK);
        EXPECT_EQ(flag, stored ? VARIANT_TRUE : VARIANT_FALSE);
    }

    ExpectIdentity(*filter, filter, "QUIL Video EFX Maze Filter", CLSID_QMVMazePropertyPage, CLSID_QMVMazeAbout, "Maze");
    void* dispatch = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    EXPECT_EQ(dispatch, static_cast<void*>(m));
    // Gives back the reference that QueryInterface added.
    m->Release();
}

TEST_F(MazeTest, SettingsRoundTripInKeyOrderAndLoadRules)
{
    IQMVMaze* m = filter;
    m->put_Enabled(VARIANT_FALSE);
    m->put_EffectAreaEnabled(VARIANT_TRUE);
    m->put_CenterBreak(VARIANT_FALSE);
    m->put_Right(30);
    m->put_Left(10);
    m->put_Bottom(40);
    m->put_Top(5);
    m->put_Divisions(3);
    std::map<std::string, LONG> saved;
    std::vector<std::string> order;
    ASSERT_EQ(SaveSettings(filter, saved, &order), S_OK);
    // The enabled flag is stored under Glass_Tile_Enabled here too, and a load looks for that same
    // name, so renaming it would break settings already stored.
    EXPECT_EQ(order, (std::vector<std::string>{"Glass_Tile_Enabled", "Effect_Area_Enabled", "Center_Break",
                                                      "Left", "Top", "Right", "Bottom", "Divisions"}));
    // Listed in key order, not in the order of the puts above: Left 10 and Top 5 come before Right
    // 30 and Bottom 40.
    const std::vector<LONG> values{0, 1, 0, 10, 5, 30, 40, 3};
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(saved[order[i]], values[i]) << i;

    auto* other = new CQEffectFilter<CQMazeFilter>(nullptr, nullptr);
    other->AddRef();
    ASSERT_EQ(LoadSettings(other, saved), S_OK);
    std::map<std::string, LONG> again;
    ASSERT_EQ(SaveSettings(other, again), S_OK);
    EXPECT_EQ(again, saved);

    std::map<std::string, LONG> odd{{"Glass_Tile_Enabled", 1}, {"Effect_Area_Enabled", 0}, {"Center_Break", 7}, {"Left", -5},
                        {"Top", -1}, {"Right", 0}, {"Bottom", -7}, {"Divisions", 500}};
    ASSERT_EQ(LoadSettings(other, odd), S_OK);
    // A reference, so the checks after the partial load further down see the new values through
    // it.
    const auto& c = other->Common();
    EXPECT_EQ((std::vector<LONG>{c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{0, 0, 1, 1}));
    LONG v = 0;
    other->get_Divisions(&v);
    // A load accepts 500 although put_Divisions would have stored 64.
    EXPECT_EQ(v, 500);
    std::map<std::string, LONG> stored;
    ASSERT_EQ(SaveSettings(other, stored), S_OK);
    EXPECT_EQ(stored["Center_Break"], 7);  // CenterBreak taken as stored

    // Top is missing, so the load ends after Left. Right is given as 9 but comes later and is not
    // read.
    std::map<std::string, LONG> partial{{"Glass_Tile_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Center_Break", 0},
                            {"Left", -5}, {"Right", 9}};
    EXPECT_EQ(LoadSettings(other, partial), E_FAIL);
    EXPECT_EQ(c.enabled.load(), 0);
    // Stays negative, because the area is raised into range only after a complete read.
    EXPECT_EQ(c.left.load(), -5);
    EXPECT_EQ(c.top.load(), 0);
    EXPECT_EQ(c.right.load(), 1);
    other->get_Divisions(&v);
    // The 500 from the previous load is gone: the defaults are set before the first key is read.
    EXPECT_EQ(v, 8);
    other->Release();
}
