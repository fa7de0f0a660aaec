/*
 * Checks how the glass tile effect moves pixels and how it stores its parameters. Pixel tests load
 * tile sizes and factor through a settings store, run a patterned frame through the filter, and
 * compare output pixels with the input pixels that a hand-worked table names as their sources. The
 * remaining tests go through the automation interface and the settings store to pin defaults,
 * clamping, key order and load behaviour. Puts clamp while loads keep tile values as stored, so
 * out-of-range walks can only be set up by loading.
 */
#include "effects/GlassTile.h"

#include <gtest/gtest.h>

#include <climits>

#include "effect_fixtures.h"

namespace {
// The test framework builds a new fixture for each test, so a test starts from a filter with
// default parameters and nothing carries over from the one before.
class GlassTileTest : public ::testing::Test {
protected:
    // The new filter is created without a reference of its own; this one keeps it alive, and the
    // Release in TearDown destroys it.
    void SetUp() override { filter->AddRef(); }
    void TearDown() override { filter->Release(); }

    // Tile sizes and factor as a settings store would hand them over, so
    // values outside the put ranges get through.
    void Configure(LONG tileWidth, LONG tileHeight, LONG refraction)
    {
        // All nine keys must be present, because a load stops with E_FAIL at the first missing
        // one. The effect area is off, so Transform treats the whole frame.
        std::map<std::string, LONG> s{{"Glass_Tile_Enabled", 1},
                          {"Effect_Area_Enabled", 0},
                          {"Left", 0},
                          {"Top", 0},
                          {"Right", 1},
                          {"Bottom", 1},
                          {"Tile_Width", tileWidth},
                          {"Tile_Height", tileHeight},
                          {"Refraction", refraction}};
        // A failed assertion here only leaves Configure; the calling test still runs on, with
        // whatever parameters the filter then has.
        ASSERT_EQ(LoadSettings(filter, s), S_OK);
    }

    CQGlassTileFilter* filter = new CQEffectFilter<CQGlassTileFilter>(nullptr, nullptr);
};

// Source positions along one axis, worked out by hand from the walk: the
// column rule (past the right edge keeps its own column) and the row rule
// (clamped) differ only where a source lies outside.
struct WalkCase {
    const char* name;
    // The tile serves as both width and height, so one case covers both axes.
    LONG tile, refraction;
    // The number of entries also sets the frame's width or height, and both lists must have the
    // same length.
    std::vector<LONG> columns, rows;
};

// The tables agree with tile centres at multiples of the tile size and source = centre + factor *
// (p - centre). Tile 5, factor 2: position 3 belongs to centre 5 and takes 5 + 2 * (3 - 5) = 1,
// while position 2 gives -1 and is raised to 0. Sources below zero become 0 on both axes; only
// those past the far end differ.
std::vector<WalkCase> WalkCases()
{
    // Tile 20, factor 2 over 50: 0..9 take 0, 2, .. 18; 10..29 take 0 .. 38;
    // 30..49 take 20 .. 58, of which 50 and beyond lie outside.
    std::vector<LONG> cols20, rows20;
    for (LONG p = 0; p < 50; ++p) {
        // The first tile is only half as wide, since its centre sits on position 0. Position 35
        // belongs to the tile centred on 40 and takes 2 * 35 - 40 = 30.
        const LONG s = p < 10 ? 2 * p : p < 30 ? 2 * (p - 10) : 2 * p - 40;
        // Position 45 would take 50, just outside, so the column stays 45 while the row becomes
        // 49.
        cols20.push_back(s < 50 ? s : p);
        rows20.push_back(s < 50 ? s : 49);
    }
    // The expected values follow exact arithmetic without 32-bit wraparound. With tile 4 and
    // factor M, position 2 lies at 4 - 2 * M, far below zero, hence 0; wrapped, it would come out
    // as 6 and leave column 2 in place.
    const LONG M = INT_MAX, m = INT_MIN;
    return {
        {"tile2", 2, 2, {0, 0, 2, 2, 4}, {0, 0, 2, 2, 4}},
        {"oddTile5", 5, 2, {0, 2, 0, 1, 3, 5, 7, 4, 6, 8, 10, 11}, {0, 2, 0, 1, 3, 5, 7, 4, 6, 8, 10, 11}},
        {"tile20", 20, 2, cols20, rows20},
        {"single", 20, 2, {0}, {0}},
        // Stored values outside the put ranges: tiles of 0, 1 or below never end.
        {"tile0", 0, 2, {0, 2, 4, 3, 4}, {0, 2, 4, 4, 4}},
        {"tile1", 1, 2, {0, 2, 4, 3, 4}, {0, 2, 4, 4, 4}},
        {"negativeTile", -3, 2, {0, 2, 4, 3, 4}, {0, 2, 4, 4, 4}},
        {"negativeFactor", 4, -1, {0, 0, 2, 5, 4, 3}, {0, 0, 5, 5, 4, 3}},
        {"hugeFactor", 4, M, {0, 1, 0, 0}, {0, 3, 0, 0}},
        {"hugeTileAndFactor", M, M, {0, 1, 2}, {0, 2, 2}},
        {"mostNegative", m, m, {0, 0, 0}, {0, 0, 0}},
    };
}
}  // namespace

TEST_F(GlassTileTest, WalksMapColumnsAndRowsAsWorkedByHand)
{
    for (const WalkCase& c : WalkCases()) {
        SCOPED_TRACE(c.name);
        const LONG n = static_cast<LONG>(c.columns.size());
        Configure(c.tile, c.tile, c.refraction);

        // A frame one pixel high isolates the column walk, because its single row can only come
        // from row 0. The one-pixel-wide frame below does the same for rows.
        Frame24 across(n, 1);

        across.Patterned();
        filter->ProcessFrame(across.Buffers());
        for (LONG p = 0; p < n; ++p) EXPECT_EQ(across.OutPixel(p, 0), across.InPixel(c.columns[p], 0)) << p;

        Frame24 down(1, n);

        // With a stride of 4 the pattern advances by 28 per row and repeats only after 64 rows, so
        // a wrong source row shows up in cases of up to 50 rows.
        down.Patterned();
        filter->ProcessFrame(down.Buffers());
        for (LONG p = 0; p < n; ++p) EXPECT_EQ(down.OutPixel(0, p), down.InPixel(0, c.rows[p])) << p;
    }
}

TEST_F(GlassTileTest, ColumnsFollowTileWidthRowsTileHeightAndPaddingStays)
{
    // Unequal tile sizes reveal swapped axes: columns must follow the tile 5 walk and rows the
    // tile 2 walk.
    Configure(5, 2, 2);
    Frame24 f(12, 5);
    f.Patterned();
    filter->ProcessFrame(f.Buffers());
    const std::vector<LONG> cols{0, 2, 0, 1, 3, 5, 7, 4, 6, 8, 10, 11};
    const std::vector<LONG> rows{0, 0, 2, 2, 4};
    for (LONG y = 0; y < 5; ++y)
        for (LONG x = 0; x < 12; ++x) EXPECT_EQ(f.OutPixel(x, y), f.InPixel(cols[x], rows[y])) << x << "," << y;

    Frame24 padded(5, 3);

    padded.Patterned();  // stride 16: byte 15 of each row is padding
    filter->ProcessFrame(padded.Buffers());
    // The output was prefilled with 0xEE, so finding it here shows that ProcessFrame writes pixels
    // only.
    for (LONG y = 0; y < 3; ++y) EXPECT_EQ(padded.dst[y * 16 + 15], 0xEE);
}

TEST_F(GlassTileTest, AreaWalksFromTheAreaOriginAndLeavesTheRestAsInput)
{
    Configure(2, 2, 2);
    Frame24 f(7, 6);
    f.Patterned();
    // Area columns 1..5, picture rows 1..4: buffer rows 1..4 of the bottom-up frame.
    filter->ProcessArea(f.Buffers(), f.Area(1, 1, 6, 5));
    // Offsets count from the area's left edge. Output column 4 is the area's fourth, takes offset
    // 2 and so reads input column 1 + 2 = 3; a walk from the frame's edge would read column 4.
    const std::vector<LONG> cols{0, 0, 2, 2, 4};  // over the area width 5
    const std::vector<LONG> rows{0, 0, 2, 2};     // over the area height 4
    for (LONG row = 0; row < 6; ++row) {
        for (LONG x = 0; x < 7; ++x) {
            const bool inside = row >= 1 && row < 5 && x >= 1 && x < 6;
            const auto expected = inside ? f.InPixel(1 + cols[x - 1], 1 + rows[row - 1]) : f.InPixel(x, row);
            EXPECT_EQ(f.OutPixel(x, row), expected) << x << "," << row;
        }
    }
    // Byte 23 is the last padding byte of row 0 (21 pixel bytes, stride 24). Unlike ProcessFrame,
    // ProcessArea first brings the whole input across.
    EXPECT_EQ(f.dst[23], f.src[23]);  // the copy covers the padding too

    // One area has no width and the other no height; either way the output must be the plain
    // input, padding included.
    for (const EffectArea& empty : {f.Area(3, 1, 3, 5), f.Area(1, 2, 6, 2)}) {
        Frame24 g(7, 6);
        g.Patterned();
        filter->ProcessArea(g.Buffers(), empty);
        EXPECT_EQ(g.dst, g.src);
    }
}

TEST_F(GlassTileTest, TopDownFrameGivesTheSamePictureAsBottomUp)
{
    // Tile height 3 over 5 rows is lopsided: the walk gives 0, 0, 1, 3, 2 from one end and,
    // mirrored, 2, 1, 3, 4, 4 from the other. Equal pictures therefore require both orientations
    // to start at the same picture edge.
    Configure(2, 3, 2);
    Frame24 f(6, 5);
    f.Patterned();
    const auto bottomUp = TransformOnce(filter, 6, 5, f.src);
    const auto topDown = TransformOnce(filter, 6, -5, FlipRows(f.src, f.stride));
    // TransformOnce returns an empty vector on failure, and two failures would compare equal
    // below.
    ASSERT_FALSE(bottomUp.empty());
    EXPECT_NE(bottomUp, f.src);
    EXPECT_EQ(topDown, FlipRows(bottomUp, f.stride));
}

TEST_F(GlassTileTest, DefaultsAndIdentity)
{
    IQMVGlassTile* tile = filter;
    VARIANT_BOOL flag = 0;
    LONG v = 0;
    EXPECT_EQ(tile->get_Enabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(tile->get_EffectAreaEnabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    const std::pair<HRESULT (IQMVGlassTile::*)(LONG*), LONG> longs[] = {
        {&IQMVGlassTile::get_Left, 0},       {&IQMVGlassTile::get_Top, 0},        {&IQMVGlassTile::get_Right, 1},
        {&IQMVGlassTile::get_Bottom, 1},     {&IQMVGlassTile::get_TileWidth, 20}, {&IQMVGlassTile::get_TileHeight, 20},
        {&IQMVGlassTile::get_Refraction, 2},
    };
    for (const auto& [get, expected] : longs) {
        EXPECT_EQ((tile->*get)(&v), S_OK);
        EXPECT_EQ(v, expected);
        EXPECT_EQ((tile->*get)(nullptr), E_POINTER);
    }
    EXPECT_EQ(tile->get_Enabled(nullptr), E_POINTER);

    ExpectIdentity(*filter, filter, "QUIL Video EFX Glass Tile Filter", CLSID_QMVGlassTilePropertyPage, CLSID_QMVGlassTileAbout, "GlassTile");

    void* dispatch = nullptr;
    void* typed = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(filter->QueryInterface(IID_IQMVGlassTile, &typed), S_OK);
    // Both queries must yield the very same interface pointer, as the typed interface is itself
    // the IDispatch.
    EXPECT_EQ(dispatch, typed);
    EXPECT_EQ(dispatch, static_cast<void*>(tile));
    // Each successful QueryInterface added a reference; these two calls give them back and leave
    // the fixture's own.
    tile->Release();
    tile->Release();
}

TEST_F(GlassTileTest, PutsClampAtAndBeyondEveryLimit)
{
    IQMVGlassTile* t = filter;
    using Put = HRESULT (IQMVGlassTile::*)(LONG);
    using Get = HRESULT (IQMVGlassTile::*)(LONG*);
    struct Case {
        Put put;
        Get get;
        LONG value, stored;
    };
    const Get tw = &IQMVGlassTile::get_TileWidth, th = &IQMVGlassTile::get_TileHeight,
              rf = &IQMVGlassTile::get_Refraction;
    const Put ptw = &IQMVGlassTile::put_TileWidth, pth = &IQMVGlassTile::put_TileHeight,
              prf = &IQMVGlassTile::put_Refraction;
    const Case cases[] = {
        {ptw, tw, INT_MIN, 2}, {ptw, tw, 1, 2},  {ptw, tw, 2, 2},  {ptw, tw, 37, 37}, {ptw, tw, 50, 50},
        {ptw, tw, 51, 50},     {ptw, tw, INT_MAX, 50},
        {pth, th, INT_MIN, 2}, {pth, th, 1, 2},  {pth, th, 2, 2},  {pth, th, 50, 50}, {pth, th, 51, 50},
        {pth, th, INT_MAX, 50},
        {prf, rf, INT_MIN, 2}, {prf, rf, 1, 2},  {prf, rf, 2, 2},  {prf, rf, 7, 7},   {prf, rf, 10, 10},
        {prf, rf, 11, 10},     {prf, rf, INT_MAX, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A clamped put still reports S_OK, so a caller learns the stored value only by reading it
        // back.
        EXPECT_EQ((t->*c.put)(c.value), S_OK);
        LONG v = 0;
        EXPECT_EQ((t->*c.get)(&v), S_OK);
        EXPECT_EQ(v, c.stored);
    }
    const std::pair<VARIANT_BOOL, VARIANT_BOOL> flags[] = {{2, VARIANT_TRUE}, {0, VARIANT_FALSE}, {-1, VARIANT_TRUE}};
    for (const auto& [value, read] : flags) {
        // Starts as neither flag value, so a getter that writes nothing is caught.
        VARIANT_BOOL got = 5;
        EXPECT_EQ(t->put_Enabled(value), S_OK);
        EXPECT_EQ(t->get_Enabled(&got), S_OK);
        EXPECT_EQ(got, read);
        // Any nonzero flag is held as 1 internally, though it reads back as VARIANT_TRUE, which is
        // -1.
        EXPECT_EQ(filter->Common().enabled.load(), value ? 1 : 0);
    }
}

TEST_F(GlassTileTest, SettingsRoundTripInKeyOrderAndLoadRules)
{
    IQMVGlassTile* t = filter;
    t->put_Enabled(VARIANT_FALSE);
    t->put_EffectAreaEnabled(VARIANT_TRUE);
    t->put_Right(30);
    t->put_Left(10);
    t->put_Bottom(40);
    t->put_Top(5);
    t->put_TileWidth(7);
    t->put_TileHeight(9);
    t->put_Refraction(4);
    std::map<std::string, LONG> saved;
    std::vector<std::string> order;
    ASSERT_EQ(SaveSettings(filter, saved, &order), S_OK);
    EXPECT_EQ(order, (std::vector<std::string>{"Glass_Tile_Enabled", "Effect_Area_Enabled", "Left", "Top",
                                                      "Right", "Bottom", "Tile_Width", "Tile_Height", "Refraction"}));
    // Listed in key order, not in the order of the puts above. Flags are saved as 0 or 1.
    const std::vector<LONG> values{0, 1, 10, 5, 30, 40, 7, 9, 4};
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(saved[order[i]], values[i]) << i;

    auto* other = new CQEffectFilter<CQGlassTileFilter>(nullptr, nullptr);
    other->AddRef();
    ASSERT_EQ(LoadSettings(other, saved), S_OK);
    std::map<std::string, LONG> again;
    ASSERT_EQ(SaveSettings(other, again), S_OK);
    EXPECT_EQ(again, saved);

    // A complete read raises the rectangle and keeps the rest as stored.
    std::map<std::string, LONG> odd{{"Glass_Tile_Enabled", 1}, {"Effect_Area_Enabled", 0}, {"Left", -5}, {"Top", -1},
                        {"Right", 0}, {"Bottom", -7}, {"Tile_Width", 0}, {"Tile_Height", 1000}, {"Refraction", -3}};
    ASSERT_EQ(LoadSettings(other, odd), S_OK);
    // This reference stays bound to the live parameters, so the checks after the next load see the
    // new values.
    const auto& c = other->Common();
    EXPECT_EQ((std::vector<LONG>{c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{0, 0, 1, 1}));
    LONG v = 0;
    other->get_TileWidth(&v);
    EXPECT_EQ(v, 0);
    other->get_TileHeight(&v);
    EXPECT_EQ(v, 1000);
    other->get_Refraction(&v);
    EXPECT_EQ(v, -3);

    // A read that stops early: defaults from there on, no adjustment.
    std::map<std::string, LONG> partial{{"Glass_Tile_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Left", -5}, {"Right", 9}};
    // Top is missing, so reading ends there: Left keeps its raw -5 and the stored Right of 9 is
    // never reached.
    EXPECT_EQ(LoadSettings(other, partial), E_FAIL);
    EXPECT_EQ(c.enabled.load(), 0);
    EXPECT_EQ(c.effectAreaEnabled.load(), 1);
    EXPECT_EQ(c.left.load(), -5);
    EXPECT_EQ(c.right.load(), 1);
    other->get_TileWidth(&v);
    // The previous load left 0 here, so 20 shows that unread parameters return to their defaults
    // instead of keeping old values.
    EXPECT_EQ(v, 20);
    other->Release();
}
