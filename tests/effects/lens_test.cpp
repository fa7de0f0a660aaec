/*
 * Checks what the lens effect draws against written-out pixel maps, and how it takes, stores and
 * reports its settings. The pixel tests fill a frame with bytes that encode each pixel's own
 * position, run the filter and read from the output where each pixel was fetched. Frames go
 * through ProcessFrame, ProcessArea or a connected pin with Transform, so the direct path, the
 * prepared map, the area mode and top-down storage have to agree. Each test gets its own filter
 * from the fixture, but settings made on it carry over from one loop pass to the next within a
 * test.
 */
#include "effects/Lens.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "effect_fixtures.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

// Expected maps below come from a separate Python model of the lens that
// rounds every single-precision step through a 32-bit float and does the
// double steps in Python floats. Each token "cr" is the source column and
// row of that pixel within the region, "--" a pixel outside the lens; one
// string per buffer row of the region, row 0 first.
using LensMap = std::vector<std::string>;

namespace {
// Every source pixel tells where it came from.
void Code(BYTE* p, LONG x, LONG row)
{
    p[0] = static_cast<BYTE>(x);
    p[1] = static_cast<BYTE>(row);
    // Depends on both coordinates, so a pixel fetched from the wrong place differs in more than
    // one byte: column 3, row 2 gives {3, 2, 123}. In the largest frame here, 9 x 7, the sum
    // reaches 168 and still fits a byte.
    p[2] = static_cast<BYTE>(100 + x + 10 * row);
}

void CodeFrame(Frame24& t)
{
    // Writes pixel bytes only; padding at the end of a row keeps what the frame was built with.
    for (LONG r = 0; r < t.height; ++r)
        for (LONG x = 0; x < t.width; ++x) Code(t.In(x, r), x, r);
}

std::vector<BYTE> Pixel(const BYTE* p) { return {p[0], p[1], p[2]}; }
// Gives the value a pixel must have if it was fetched from this column and row. It goes through
// the same Code that filled the frame, so the two cannot drift apart.
std::vector<BYTE> Coded(LONG x, LONG row)
{
    BYTE p[3];
    Code(p, x, row);
    return Pixel(p);
}

// Checks the region whose pixel (0, 0) is frame pixel (left, originRow).
// Outside the lens a pixel keeps its own source or is white.
void ExpectRegion(const Frame24& t, LONG left, LONG originRow, const LensMap& map, bool keep)
{
    // Walks the region in buffer order, so j = 0 is the lowest picture row when the frame is
    // stored bottom-up.
    for (size_t j = 0; j < map.size(); ++j) {
        std::istringstream tokens(map[j]);
        std::string token;
        // Splitting at white space makes the token index the column. A map row shorter than the
        // region would leave its last pixels unchecked.
        for (LONG i = 0; tokens >> token; ++i) {
            const LONG x = left + i;
            const LONG row = originRow + static_cast<LONG>(j);
            std::vector<BYTE> want = keep ? Coded(x, row) : std::vector<BYTE>{255, 255, 255};
            // Each coordinate is one digit relative to the region, which limits a map to source
            // columns and rows 0 to 9. With left 1 and originRow 1, token "21" means frame column
            // 3, row 2, so the wanted pixel is {3, 2, 123}.
            if (token != "--") want = Coded(left + (token[0] - '0'), originRow + (token[1] - '0'));
            EXPECT_EQ(t.OutPixel(x, row), want) << "pixel " << i << "," << j << " token " << token;
        }
    }
}

// Holds one reference to the filter from SetUp to TearDown and offers helpers to run it and to set
// its area.
class LensTest : public ::testing::Test {
protected:
    void SetUp() override { lens->AddRef(); }
    void TearDown() override
    {
        // A connection still open when the test body ends is cut here, before the fixture gives up
        // its reference to the filter.
        if (lens->InputConnected()) lens->GetPin(0)->Disconnect();
        lens->Release();
    }
    // Runs the whole frame twice, pixel by pixel and through the prepared
    // map (after a map for another refraction), and checks both agree.
    void RunFrame(Frame24& t, LONG refraction, bool keep)
    {
        lens->put_KeepOriginalSurroundings(keep ? VARIANT_TRUE : VARIANT_FALSE);
        // The value must lie in 10 to 160, since put_Refraction would clamp anything else and the
        // frame would belong to another refraction.
        lens->put_Refraction(refraction);
        lens->ProcessFrame(t.Buffers());
        // Copied before streaming starts, because the later runs write into the same t.dst.
        const std::vector<BYTE> direct = t.dst;
        lens->StartStreaming();
        // Picks a value that differs from the wanted one and is still inside the accepted range.
        // The map made for it must not be used again once the wanted refraction is back.
        lens->put_Refraction(refraction == 10 ? 11 : 10);
        lens->ProcessFrame(t.Buffers());
        lens->put_Refraction(refraction);
        // Wipes the output of the other refraction, so a pixel that the last run fails to write
        // shows up as 0xEE. The whole buffers are compared, row padding included.
        std::fill(t.dst.begin(), t.dst.end(), 0xEE);
        lens->ProcessFrame(t.Buffers());
        lens->StopStreaming();
        EXPECT_EQ(t.dst, direct) << "map and direct paths differ";
    }
    void SetArea(LONG l, LONG t, LONG r, LONG b)
    {
        // Goes around the put methods, so the four values are stored exactly as given.
        auto& c = lens->Common();
        c.left = l;
        c.top = t;
        c.right = r;
        c.bottom = b;
    }

    // Lives by its reference count; a test must not delete it.
    CQLensFilter* lens = static_cast<CQLensFilter*>(CQLensFilter::CreateInstance(nullptr, nullptr));
};
}  // namespace

TEST_F(LensTest, RefractionTenLeavesTheLensUnchangedAndCornersTurnWhite)
{
    // 6 x 4: a = 3, b = 2. Columns 0 and 5 (u = -/+2.5) leave 4 - 6.25 * 4 / 9
    // = 1.22, which only v = +/-0.5 (rows 1, 2) stays under: the four corner
    // pixels are outside, everything else maps to itself.
    const LensMap identity = {"-- 10 20 30 40 --", "01 11 21 31 41 51", "02 12 22 32 42 52", "-- 13 23 33 43 --"};
    // The flag shows only at the four corners here: white without it, their own source with it.
    for (bool keep : {false, true}) {
        Frame24 t(6, 4);
        CodeFrame(t);
        RunFrame(t, 10, keep);
        ExpectRegion(t, 0, 0, identity, keep);
        // Six pixels take 18 bytes and a row is 20 bytes long, so bytes 18 and 19 are padding. The
        // first of them must still hold the fill value.
        for (LONG r = 0; r < 4; ++r) EXPECT_EQ(t.dst[r * 20 + 18], 0xEE) << "row padding written";
    }
}

TEST_F(LensTest, RefractionMapsTable)
{
    // A token names the source of a pixel, not its target. In the 1 x 5 case buffer row 0 shows
    // source row 1, rows 1 to 3 show row 2 and row 4 shows row 3, which is the middle magnified.
    struct Case {
        LONG w, h, refraction;
        LensMap map;
    } cases[] = {
        {8, 6, 160,
         {"-- -- 32 32 42 42 -- --", "-- 32 32 32 42 42 42 --", "32 32 32 32 42 42 42 42",
          "33 33 33 33 43 43 43 43", "-- 33 33 33 43 43 43 --", "-- -- 33 33 43 43 -- --"}},
        {9, 7, 30,
         {"-- -- 31 42 42 42 51 -- --", "-- 32 32 42 42 42 52 52 --", "23 33 33 43 43 43 53 53 63",
          "23 33 33 43 43 43 53 53 63", "23 33 33 43 43 43 53 53 63", "-- 34 34 44 44 44 54 54 --",
          "-- -- 35 44 44 44 55 -- --"}},
        {5, 3, 15, {"-- 10 20 30 --", "01 11 21 31 41", "-- 12 22 32 --"}},
        // Width or height 1: a or b is 0.5 and nothing divides by zero.
        {1, 5, 160, {"01", "02", "02", "02", "03"}},
        {5, 1, 160, {"10 20 20 20 30"}},
        {1, 1, 160, {"00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " refraction " << c.refraction);
        for (bool keep : {false, true}) {
            // A new frame for each run keeps the output of the previous setting from hiding an
            // unwritten pixel.
            Frame24 t(c.w, c.h);
            CodeFrame(t);
            RunFrame(t, c.refraction, keep);
            ExpectRegion(t, 0, 0, c.map, keep);
        }
    }
}

TEST_F(LensTest, AreaModeInscribesTheLensInTheArea)
{
    // 7 x 5 frame, area columns 1..4 and picture rows 1..3: a 4 x 3 lens.
    const LensMap map = {"-- 11 21 --", "11 11 21 21", "-- 11 21 --"};
    // Bottom-up, rows 1..3 start at buffer row 5 - 4 = 1; top-down, rows
    // 0..2 start at buffer row Top = 0.
    for (bool topDown : {false, true}) {
        for (bool keep : {false, true}) {
            SCOPED_TRACE(testing::Message() << "top-down " << topDown << " keep " << keep);
            Frame24 t(7, 5);
            CodeFrame(t);
            lens->put_KeepOriginalSurroundings(keep ? VARIANT_TRUE : VARIANT_FALSE);
            lens->put_Refraction(160);
            // Area(1, 1, 5, 4) has exclusive right and bottom edges and starts at buffer row 1,
            // while the hand-built top-down area starts at buffer row 0. The frame is the same in
            // both cases; only the area differs.
            const EffectArea area = topDown ? EffectArea{1, 0, 5, 3, 0} : t.Area(1, 1, 5, 4);
            lens->ProcessArea(t.Buffers(), area);
            // One map serves both directions because it is relative to the first buffer row of the
            // area and reads the same upside down.
            ExpectRegion(t, 1, area.originRow, map, keep);
            // Outside the area: the input, or white down to the row padding.
            for (size_t k = 0; k < t.dst.size(); ++k) {
                // Seven pixels take 21 of the 24 bytes in a row. Byte 28 is therefore row 1,
                // column 1, and bytes 21 to 23 of a row come out as column 7, which is outside the
                // area.
                const LONG row = static_cast<LONG>(k / t.stride);
                const LONG x = static_cast<LONG>(k % t.stride) / 3;
                const bool inArea = row >= area.originRow && row < area.originRow + 3 && x >= 1 && x < 5 &&
                                    static_cast<LONG>(k % t.stride) < 21;
                if (!inArea) {
                    // A whole frame leaves the padding at 0xEE, but the area call fills the
                    // complete buffer, so padding must hold the copied input or 255.
                    EXPECT_EQ(t.dst[k], keep ? t.src[k] : 255) << "byte " << k;
                }
            }
        }
    }
}

TEST_F(LensTest, AreaOverTheWholeFrameMatchesTheWholeFrame)
{
    for (bool keep : {false, true}) {
        // Two frames with the same content, so neither call can lean on what the other wrote.
        Frame24 whole(7, 5), area(7, 5);
        CodeFrame(whole);
        CodeFrame(area);
        lens->put_KeepOriginalSurroundings(keep ? VARIANT_TRUE : VARIANT_FALSE);
        lens->put_Refraction(40);
        lens->ProcessFrame(whole.Buffers());
        // Covers columns 0 to 6 and rows 0 to 4. The loop below compares pixels rather than
        // buffers, since the two calls treat row padding differently.
        lens->ProcessArea(area.Buffers(), area.Area(0, 0, 7, 5));
        for (LONG r = 0; r < 5; ++r)
            for (LONG x = 0; x < 7; ++x) EXPECT_EQ(area.OutPixel(x, r), whole.OutPixel(x, r));
        // An empty area leaves the copy (or the white frame) alone.
        std::fill(area.dst.begin(), area.dst.end(), 0);
        // Left equals right and top equals bottom, so there is no pixel to draw. The output was
        // zeroed first, so bytes left from the call above cannot satisfy the check.
        lens->ProcessArea(area.Buffers(), area.Area(3, 2, 3, 2));
        for (size_t k = 0; k < area.dst.size(); ++k) EXPECT_EQ(area.dst[k], keep ? area.src[k] : 255);
    }
}

TEST_F(LensTest, TopDownFrameGivesThePictureOfTheBottomUpFrame)
{
    CUpstreamPin upstream;
    const LONG w = 9, h = 7;
    Frame24 bottomUp(w, h);
    CodeFrame(bottomUp);
    lens->put_Refraction(30);
    lens->put_KeepOriginalSurroundings(VARIANT_FALSE);
    // Runs before streaming starts, so the reference picture comes from the direct path.
    lens->ProcessFrame(bottomUp.Buffers());

    // A negative height in the format means that the first buffer row is the top of the picture.
    ASSERT_EQ(ConnectRgb24(lens, upstream, w, -h), S_OK);
    lens->StartStreaming();
    const size_t stride = static_cast<size_t>(bottomUp.stride);
    TestSample in(bottomUp.src.size()), out(bottomUp.src.size(), 0xEE);
    // The same picture stored top-down: buffer row r holds picture row r.
    for (LONG r = 0; r < h; ++r)
        std::memcpy(&in.data[r * stride], &bottomUp.src[(h - 1 - r) * stride], stride);
    ASSERT_EQ(lens->Transform(in.sample, out.sample), S_OK);
    lens->StopStreaming();
    lens->GetPin(0)->Disconnect();  // before the upstream pin goes
    // Picture row r sits at buffer row h - 1 - r of the bottom-up output, so row 0 is compared
    // with row 6. Only the 27 pixel bytes of each 28-byte row count, which leaves out the padding.
    for (LONG r = 0; r < h; ++r)
        for (size_t k = 0; k < 3 * w; ++k)
            EXPECT_EQ(out.data[r * stride + k], bottomUp.dst[(h - 1 - r) * stride + k]) << r << "," << k;
}

TEST_F(LensTest, RefractionBelowTenFromSettingsIsKeptAndMapsAsTen)
{
    Frame24 ten(6, 4);
    CodeFrame(ten);
    RunFrame(ten, 10, true);
    // put_Refraction would raise these values to 10 before storing them, so they are brought in
    // through a settings load. The filter keeps them as loaded and has to treat them as 10 when it
    // draws.
    for (LONG stored : {9, 5, 0, -7, INT_MIN}) {
        SCOPED_TRACE(stored);
        // The load needs all eight keys; it ends with E_FAIL at the first one it does not find.
        std::map<std::string, LONG> values = {
            {"Lens_Enabled", 1}, {"Effect_Area_Enabled", 0}, {"Keep_Original_Surroundings", 1},
            {"Left", 0},         {"Top", 0},                 {"Right", 1},
            {"Bottom", 1},       {"Refraction", stored}};
        ASSERT_EQ(LoadSettings(lens, values), S_OK);
        LONG refraction = 0;
        EXPECT_EQ(lens->get_Refraction(&refraction), S_OK);
        // The getter reports the raw stored value, not the 10 used for drawing.
        EXPECT_EQ(refraction, stored);
        Frame24 t(6, 4);
        CodeFrame(t);
        lens->ProcessFrame(t.Buffers());
        EXPECT_EQ(t.dst, ten.dst);
    }
}

TEST_F(LensTest, Puts)
{
    // Refraction is clamped into 10 to 160 on the way in, so -5 is stored as 10 and 161 as 160. A
    // flag becomes VARIANT_TRUE for the nonzero inputs, so 2 reads back as -1.
    struct Case {
        LONG put;
        LONG expected;  // Refraction stored, or for flags the VARIANT_BOOL read
        bool flag;
    } cases[] = {
        {INT_MIN, 10, false}, {-5, 10, false}, {9, 10, false},  {10, 10, false},       {11, 11, false},
        {159, 159, false},    {160, 160, false}, {161, 160, false}, {INT_MAX, 160, false},
        {0, VARIANT_FALSE, true}, {1, VARIANT_TRUE, true}, {2, VARIANT_TRUE, true}, {-1, VARIANT_TRUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        if (c.flag) {
            EXPECT_EQ(lens->put_KeepOriginalSurroundings(static_cast<VARIANT_BOOL>(c.put)), S_OK);
            // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that returns S_OK without
            // writing is caught.
            VARIANT_BOOL v = 7;
            EXPECT_EQ(lens->get_KeepOriginalSurroundings(&v), S_OK);
            EXPECT_EQ(v, c.expected);
        } else {
            EXPECT_EQ(lens->put_Refraction(c.put), S_OK);
            LONG v = 0;
            EXPECT_EQ(lens->get_Refraction(&v), S_OK);
            EXPECT_EQ(v, c.expected);
        }
    }
    EXPECT_EQ(lens->get_Refraction(nullptr), E_POINTER);
    EXPECT_EQ(lens->get_KeepOriginalSurroundings(nullptr), E_POINTER);
    EXPECT_EQ(lens->get_Enabled(nullptr), E_POINTER);
}

TEST_F(LensTest, DefaultsAndSerializerRoundTrip)
{
    // Each variable starts at something other than its expected default, so a getter that writes
    // nothing fails the checks below.
    VARIANT_BOOL enabled = 0, area = 1, keep = 0;
    LONG refraction = 0, right = 0, bottom = 0;
    lens->get_Enabled(&enabled);
    lens->get_EffectAreaEnabled(&area);
    lens->get_KeepOriginalSurroundings(&keep);
    lens->get_Refraction(&refraction);
    lens->get_Right(&right);
    lens->get_Bottom(&bottom);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    EXPECT_EQ(area, VARIANT_FALSE);
    EXPECT_EQ(keep, VARIANT_TRUE);
    EXPECT_EQ(refraction, 20);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(bottom, 1);

    // The order is part of the contract, because a load that misses a key leaves the keys after it
    // unread.
    const std::vector<std::string> keys = {"Lens_Enabled", "Effect_Area_Enabled", "Keep_Original_Surroundings",
                                           "Left",         "Top",                 "Right",
                                           "Bottom",       "Refraction"};
    // Save writes every key in order; a fresh filter loads them all back.
    lens->put_Enabled(VARIANT_FALSE);
    lens->put_EffectAreaEnabled(VARIANT_TRUE);
    lens->put_KeepOriginalSurroundings(VARIANT_FALSE);
    // Together with the puts around it, this moves each of the eight settings off its default, so
    // one that is not saved or not loaded shows up as a difference.
    SetArea(3, 4, 50, 60);
    lens->put_Refraction(123);
    std::map<std::string, LONG> values;
    std::vector<std::string> order;
    ASSERT_EQ(SaveSettings(lens, values, &order), S_OK);
    EXPECT_EQ(order, keys);
    const std::map<std::string, LONG> saved = {
        {"Lens_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Keep_Original_Surroundings", 0}, {"Left", 3},
        {"Top", 4},          {"Right", 50},              {"Bottom", 60},                    {"Refraction", 123}};
    EXPECT_EQ(values, saved);

    // A second filter that still has its defaults. Saving it after the load shows that the values
    // arrived, not just that the load returned S_OK.
    auto* other = static_cast<CQLensFilter*>(CQLensFilter::CreateInstance(nullptr, nullptr));
    other->AddRef();
    ASSERT_EQ(LoadSettings(other, values), S_OK);
    std::map<std::string, LONG> again;
    ASSERT_EQ(SaveSettings(other, again), S_OK);
    EXPECT_EQ(again, saved);
    other->Release();
}

TEST_F(LensTest, LoadSetsDefaultsStopsAtTheFirstMissingKeyAndClampsAfterACompleteRead)
{
    // Only the first three keys: they load, the rest keep defaults, E_FAIL.
    SetArea(5, 6, 7, 8);
    // With the area above, none of these five values is at its default any more, so the 0, 0, 1, 1
    // and 20 seen later were put there by the load itself.
    lens->put_Refraction(99);
    // Left is the fourth key and is missing, so the load stops there. Top is present with 9 but
    // comes after it and stays at 0.
    std::map<std::string, LONG> partial = {
        {"Lens_Enabled", 0}, {"Effect_Area_Enabled", 1}, {"Keep_Original_Surroundings", 0}, {"Top", 9}};
    EXPECT_EQ(LoadSettings(lens, partial), E_FAIL);
    VARIANT_BOOL keep = 1;
    LONG v[5] = {};
    lens->get_KeepOriginalSurroundings(&keep);
    lens->get_Left(&v[0]);
    lens->get_Top(&v[1]);
    lens->get_Right(&v[2]);
    lens->get_Bottom(&v[3]);
    lens->get_Refraction(&v[4]);
    EXPECT_EQ(keep, VARIANT_FALSE);
    EXPECT_EQ(std::vector<LONG>(v, v + 5), (std::vector<LONG>{0, 0, 1, 1, 20}));

    // A complete read raises Left/Top to 0 and Right/Bottom to 1; Refraction
    // and the flag are taken as stored.
    std::map<std::string, LONG> full = {
        {"Lens_Enabled", 1}, {"Effect_Area_Enabled", 1}, {"Keep_Original_Surroundings", 5}, {"Left", -3},
        {"Top", -1},         {"Right", 0},               {"Bottom", -9},                    {"Refraction", 500}};
    EXPECT_EQ(LoadSettings(lens, full), S_OK);
    auto& c = lens->Common();
    // -3 and -1 are raised to 0, and 0 and -9 to 1.
    EXPECT_EQ(std::vector<LONG>({c.left, c.top, c.right, c.bottom}), (std::vector<LONG>{0, 0, 1, 1}));
    std::map<std::string, LONG> saved;
    SaveSettings(lens, saved);
    // The flag keeps the raw 5 instead of a VARIANT_BOOL, and 500 stays above the 160 that
    // put_Refraction allows, so loading and saving again does not alter these numbers.
    EXPECT_EQ(saved["Keep_Original_Surroundings"], 5);
    EXPECT_EQ(saved["Refraction"], 500);
}

TEST_F(LensTest, Identity)
{
    BSTR name = nullptr;
    ASSERT_EQ(lens->GetDisplayName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "QUIL Video EFX Lens Filter");
    // The caller owns the returned string and frees it.
    SysFreeString(name);
    EXPECT_STREQ(lens->ObjectName(), "QUIL Video EFX Lens Filter");
    EXPECT_EQ(lens->RegistryPath(), "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Lens");

    CAUUID pages{};
    ASSERT_EQ(lens->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], CLSID_QMVLensPropertyPage);
    EXPECT_EQ(pages.pElems[1], CLSID_QMVLensAbout);
    // The page array also belongs to the caller and came from the COM task allocator.
    CoTaskMemFree(pages.pElems);

    void* viaLens = nullptr;
    void* viaDispatch = nullptr;
    ASSERT_EQ(lens->QueryInterface(IID_IQMVLens, &viaLens), S_OK);
    ASSERT_EQ(lens->QueryInterface(IID_IDispatch, &viaDispatch), S_OK);
    EXPECT_EQ(viaLens, viaDispatch);
    EXPECT_EQ(viaLens, static_cast<IQMVLens*>(lens));
    // Each successful QueryInterface added a reference; without these two releases the filter
    // would outlive TearDown.
    static_cast<IQMVLens*>(viaLens)->Release();
    static_cast<IQMVLens*>(viaDispatch)->Release();
}
