/*
 * Checks the ageing filter from its property methods and stored settings down to the exact bytes
 * its four passes write. The fixture owns one filter and the pin that feeds it; a test connects
 * and starts the stream, switches on the passes it wants, runs frames and compares the output. The
 * filter's random state begins at 0 and moves on with each draw, so expected pictures hold just
 * for the given order of calls. Many tests therefore compare the generator's state too, which
 * shows a missing or extra draw even where the pixels agree.
 */
#include "effects/Aging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "effect_fixtures.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

namespace {
// Expected frames below come from tests/effects/aging_reference.py, an
// independent model of the passes.
std::vector<BYTE> FromHex(const std::string& hex)
{
    // Two digits make a byte, so "e8d8" gives 0xE8 and 0xD8. Testing i + 1 rather than subtracting
    // from size() keeps an empty string from wrapping round, and a single digit left at the end is
    // dropped.
    std::vector<BYTE> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The generator written out again, to count draws independently.
uint32_t StateAfter(int draws)
{
    // Unsigned arithmetic wraps modulo 2^32, which is part of the sequence: one draw gives 12345,
    // two give 3554416254. The count is right just for a filter whose generator has not drawn
    // before.
    uint32_t s = 0;
    for (int i = 0; i < draws; ++i) s = s * 1103515245u + 12345u;
    return s;
}

// The order in which the filter saves its keys. The table of defaults is matched to it by index
// and the round trip compares against it, so a new key has to be added at its saved position in
// both.
const char* const kKeys[25] = {"Aging_Enabled",     "Effect_Area_Enabled", "Enable_movie_colors", "Enable_scratching",
                               "Enable_pits",       "Enable_dust",         "Random_dust",         "Enable_dust_density",
                               "Always_dust",       "Random_pits",         "Enable_pits_density", "Always_pits",
                               "Left",              "Top",                 "Right",               "Bottom",
                               "Movie_colors",      "Maximum_scratches",   "Scratch_height",      "Dust_density",
                               "Pits_density",      "RGB_dust",            "RGB_pits",            "Dust_color_option",
                               "Pits_color_option"};

// Holds one filter for the length of a test. SetUp takes the reference that TearDown gives back.
class AgingTest : public ::testing::Test {
protected:
    void SetUp() override { filter->AddRef(); }
    void TearDown() override
    {
        // The connection is undone while both ends still exist: the filter may be gone after
        // Release, and upstream is destroyed later with the fixture.
        if (filter->InputConnected()) filter->GetPin(0)->Disconnect();
        filter->Release();
    }
    // Switches the four passes.
    void Passes(bool colors, bool scratches, bool pits, bool dust)
    {
        // The setters take a VARIANT_BOOL, whose true is -1, so the bool is translated and not
        // just cast.
        filter->put_EnableMovieColors(colors ? VARIANT_TRUE : VARIANT_FALSE);
        filter->put_EnableScratches(scratches ? VARIANT_TRUE : VARIANT_FALSE);
        filter->put_EnablePits(pits ? VARIANT_TRUE : VARIANT_FALSE);
        filter->put_EnableDust(dust ? VARIANT_TRUE : VARIANT_FALSE);
    }
    void Stream(LONG w, LONG h)
    {
        // ASSERT_EQ can be used here because the helper returns void; a failure leaves the helper,
        // not the test that called it. Connecting comes first, as the start works from the
        // connected format.
        ASSERT_EQ(ConnectRgb24(filter, upstream, w, h), S_OK);
        ASSERT_EQ(filter->StartStreaming(), S_OK);
    }
    std::map<std::string, LONG> Saved(CQAgingFilter* f, std::vector<std::string>* order = nullptr)
    {
        // The map sorts its keys by name, so a caller who wants to know the order of saving has to
        // pass the separate vector.
        std::map<std::string, LONG> values;
        EXPECT_EQ(SaveSettings(f, values, order), S_OK);
        return values;
    }

    // Declared before filter, since members are initialised in this order and the constructor is
    // handed the address of hr. The other way round, S_OK would be stored over the result.
    HRESULT hr = S_OK;
    CQAgingFilter* filter = new CQEffectFilter<CQAgingFilter>(nullptr, &hr);
    CUpstreamPin upstream;
};

// A fresh filter in the same registry, released at the end of the scope.
struct OtherFilter {
    OtherFilter() { f->AddRef(); }
    ~OtherFilter() { f->Release(); }
    HRESULT hr = S_OK;
    CQAgingFilter* f = new CQEffectFilter<CQAgingFilter>(nullptr, &hr);
};
}  // namespace

// Pins down what the outside world relies on: the display name, the registry path, the two
// property pages in order, the interfaces and the default of each setting.
TEST_F(AgingTest, IdentityAndDefaults)
{
    EXPECT_EQ(hr, S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(filter->GetDisplayName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "QUIL Video EFX Aging Filter");
    SysFreeString(name);
    EXPECT_EQ(filter->RegistryPath(), "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Aging");
    CAUUID pages{};
    ASSERT_EQ(filter->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[0], CLSID_QMVAgingPropertyPage);
    EXPECT_EQ(pages.pElems[1], CLSID_QMVAgingAbout);
    // The array was allocated for the caller, who has to free it with the COM task allocator.
    CoTaskMemFree(pages.pElems);

    void* aging = nullptr;
    void* dispatch = nullptr;
    ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IQMVAging, &aging), S_OK);
    ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IDispatch, &dispatch), S_OK);
    // Both interface ids lead to the same pointer, the filter's IQMVAging base. Each successful
    // query added a reference, so two releases follow even though the pointers are equal.
    EXPECT_EQ(aging, dispatch);
    EXPECT_EQ(aging, static_cast<IQMVAging*>(filter));
    static_cast<IQMVAging*>(aging)->Release();
    static_cast<IQMVAging*>(dispatch)->Release();

    // Every default, in key order.
    const LONG defaults[25] = {1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 2, 1600, 1, 1,
                               0x10101010, static_cast<LONG>(0xC0C0C0C0u), 2, 2};
    auto values = Saved(filter);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(values[kKeys[i]], defaults[i]) << kKeys[i];

    MOVIE_COLORS mode{};
    EXPECT_EQ(filter->get_MovieColors(&mode), S_OK);
    EXPECT_EQ(mode, COLOR_ALL);
    VARIANT_BOOL flag = 0;
    EXPECT_EQ(filter->get_EffectAreaEnabled(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);
    EXPECT_EQ(filter->get_EnableDust(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // A null result pointer is refused with E_POINTER and not written through.
    EXPECT_EQ(filter->get_MovieColors(nullptr), E_POINTER);
    EXPECT_EQ(filter->get_DustColorType(nullptr), E_POINTER);
    EXPECT_EQ(filter->get_PitsColor(nullptr), E_POINTER);
    EXPECT_EQ(filter->get_AlwaysAddPits(nullptr), E_POINTER);
}

// Puts values at and beyond the limits and reads back what was stored. Numbers out of range are
// clamped, unknown movie modes are ignored and unknown colour types are mapped to the original
// colour.
TEST_F(AgingTest, PutsClampMapOrIgnore)
{
    using Put = HRESULT (CQAgingFilter::*)(LONG);
    using Get = HRESULT (CQAgingFilter::*)(LONG*);
    struct Case {
        Put put;
        Get get;
        LONG value, stored;
    } cases[] = {
        {&CQAgingFilter::put_MaximumScratches, &CQAgingFilter::get_MaximumScratches, -1, 0},
        {&CQAgingFilter::put_MaximumScratches, &CQAgingFilter::get_MaximumScratches, 0, 0},
        {&CQAgingFilter::put_MaximumScratches, &CQAgingFilter::get_MaximumScratches, 100, 100},
        {&CQAgingFilter::put_MaximumScratches, &CQAgingFilter::get_MaximumScratches, 101, 100},
        {&CQAgingFilter::put_DustDensity, &CQAgingFilter::get_DustDensity, -1, 0},
        {&CQAgingFilter::put_DustDensity, &CQAgingFilter::get_DustDensity, 101, 100},
        {&CQAgingFilter::put_PitsDensity, &CQAgingFilter::get_PitsDensity, INT32_MIN, 0},
        {&CQAgingFilter::put_PitsDensity, &CQAgingFilter::get_PitsDensity, 100, 100},
        {&CQAgingFilter::put_ScratchHeight, &CQAgingFilter::get_ScratchHeight, 0, 1},
        {&CQAgingFilter::put_ScratchHeight, &CQAgingFilter::get_ScratchHeight, 1600, 1600},
        {&CQAgingFilter::put_ScratchHeight, &CQAgingFilter::get_ScratchHeight, 1601, 1600},  // 1600 rows unconnected
        {&CQAgingFilter::put_DustColor, &CQAgingFilter::get_DustColor, -1, -1},
        {&CQAgingFilter::put_PitsColor, &CQAgingFilter::get_PitsColor, 0x123456, 0x123456},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((filter->*c.put)(c.value), S_OK);
        // 12345 is none of the stored values in the table, so a getter that returns S_OK without
        // writing anything fails the next comparison.
        LONG got = 12345;
        EXPECT_EQ((filter->*c.get)(&got), S_OK);
        EXPECT_EQ(got, c.stored) << c.value;
    }

    // MovieColors keeps its value unless given a known mode.
    MOVIE_COLORS mode{};
    // The list ends with values that are no mode. The last accepted one has to survive them, and a
    // fall back to the default COLOR_ALL would show in the check.
    for (LONG v : {16, 3, 0, 32, -1}) filter->put_MovieColors(static_cast<MOVIE_COLORS>(v));
    filter->get_MovieColors(&mode);
    EXPECT_EQ(mode, COLOR_LUMINANCE);
    filter->put_MovieColors(COLOR_CH3);
    filter->get_MovieColors(&mode);
    EXPECT_EQ(mode, COLOR_CH3);

    // Random and custom keep the colour; anything else means the original
    // colour and restores its default value.
    struct ColorCase {
        LONG type, storedType, color;
    } colorCases[] = {{1, 1, 0x55}, {4, 4, 0x55}, {2, 2, 0x10101010}, {3, 2, 0x10101010}, {0, 2, 0x10101010}};
    for (const ColorCase& c : colorCases) {
        // The colours go in before the types because setting a type can overwrite them. With type
        // 3 the stored type becomes 2, the dust colour goes from 0x55 to 0x10101010 and the pits
        // colour from 0x55 to 0xC0C0C0C0.
        filter->put_DustColor(0x55);
        filter->put_PitsColor(0x55);
        filter->put_DustColorType(static_cast<NOISE_COLORS>(c.type));
        filter->put_PitsColorType(static_cast<NOISE_COLORS>(c.type));
        NOISE_COLORS type{};
        LONG color = 0;
        filter->get_DustColorType(&type);
        filter->get_DustColor(&color);
        EXPECT_EQ(type, c.storedType) << c.type;
        EXPECT_EQ(color, c.color) << c.type;
        filter->get_PitsColorType(&type);
        filter->get_PitsColor(&color);
        EXPECT_EQ(type, c.storedType) << c.type;
        EXPECT_EQ(color, c.storedType == 2 ? static_cast<LONG>(0xC0C0C0C0u) : 0x55) << c.type;
    }

    VARIANT_BOOL flag = 0;
    // 2 is neither VARIANT_TRUE nor VARIANT_FALSE. It counts as true, reads back as the regular
    // VARIANT_TRUE and is saved as 1, not as 2 or -1.
    filter->put_AlwaysAddDust(2);
    filter->get_AlwaysAddDust(&flag);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(Saved(filter)["Always_dust"], 1);
}

// The upper limit of the scratch height is the number of connected rows. Here the default 1600
// drops to 6, a put of 7 is held at 6, and 3 stays as it is under both sizes.
TEST_F(AgingTest, ScratchHeightFollowsTheFrameHeight)
{
    ASSERT_EQ(ConnectRgb24(filter, upstream, 8, 6), S_OK);
    LONG v = 0;
    filter->get_ScratchHeight(&v);
    EXPECT_EQ(v, 6);  // lowered when the input connected
    filter->put_ScratchHeight(7);
    filter->get_ScratchHeight(&v);
    EXPECT_EQ(v, 6);
    filter->put_ScratchHeight(3);
    filter->get_ScratchHeight(&v);
    EXPECT_EQ(v, 3);
    // A smaller value survives a reconnection at a larger size.
    filter->GetPin(0)->Disconnect();
    ASSERT_EQ(ConnectRgb24(filter, upstream, 8, 10), S_OK);
    filter->get_ScratchHeight(&v);
    EXPECT_EQ(v, 3);
}

// Both dimensions have to be at least 2, and a negative height, which means rows stored from the
// top down, is refused. The same limits hold for 8-bit grey input.
TEST_F(AgingTest, InputNeedsTwoByTwoBottomUp)
{
    struct Case {
        CMediaType mt;
        HRESULT expected;
    } cases[] = {
        {MakeRgb24(2, 2), S_OK},
        {MakeRgb24(1, 4), E_INVALIDARG},
        {MakeRgb24(4, 1), E_INVALIDARG},
        {MakeRgb24(4, -4), E_INVALIDARG},
        {MakeGray8(1, 4, 256, 0), E_INVALIDARG},
        {MakeGray8(2, 2, 256, 0), S_OK},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(filter->CheckInputType(&cases[i].mt), cases[i].expected) << i;
    // The common rules come first.
    CMediaType rgb32 = MakeVideoType(MEDIASUBTYPE_RGB32, 4, 4, 32);
    // Just the failure is checked, not its code, because this refusal comes from the general check
    // and not from the size rules above.
    EXPECT_TRUE(FAILED(filter->CheckInputType(&rgb32)));
    EXPECT_EQ(filter->CheckInputType(nullptr), E_POINTER);
}

// Each setting is moved off its default first, so a key that is not saved or not loaded shows up
// as a difference in the second filter.
TEST_F(AgingTest, SettingsRoundTripInKeyOrder)
{
    filter->put_Enabled(VARIANT_FALSE);
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    filter->put_EnableMovieColors(VARIANT_FALSE);
    filter->put_EnableScratches(VARIANT_FALSE);
    filter->put_EnablePits(VARIANT_FALSE);
    filter->put_EnableDust(VARIANT_FALSE);
    filter->put_RandomDust(VARIANT_FALSE);
    filter->put_RandomDustDensity(VARIANT_FALSE);
    filter->put_AlwaysAddDust(VARIANT_TRUE);
    filter->put_RandomPits(VARIANT_FALSE);
    filter->put_RandomPitsDensity(VARIANT_FALSE);
    filter->put_AlwaysAddPits(VARIANT_TRUE);
    // The arguments run left, right, top, bottom, unlike the saved keys, which run Left, Top,
    // Right, Bottom. Four different numbers make a mix-up visible, and Right is read back as 9
    // below.
    filter->SetEffectArea(3, 9, 4, 11);
    filter->put_MovieColors(COLOR_CH2);
    filter->put_MaximumScratches(77);
    filter->put_ScratchHeight(500);
    filter->put_DustDensity(33);
    filter->put_PitsDensity(44);
    filter->put_DustColorType(NOISE_CUSTOM);
    filter->put_PitsColorType(NOISE_RANDOM);
    filter->put_DustColor(-2);
    filter->put_PitsColor(0x00ABCDEF);

    std::vector<std::string> order;
    const auto values = Saved(filter, &order);
    ASSERT_EQ(order, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));

    OtherFilter other;
    ASSERT_EQ(LoadSettings(other.f, values), S_OK);
    EXPECT_EQ(Saved(other.f), values);
    LONG v = 0;
    // Two values are also read through their getters, since a swap made alike in saving and
    // loading would cancel out in the comparison of the maps. -2 shows that a colour keeps its
    // sign.
    other.f->get_Right(&v);
    EXPECT_EQ(v, 9);
    other.f->get_DustColor(&v);
    EXPECT_EQ(v, -2);
}

// A load first takes the values as stored and then corrects some of them. Movie mode 3 becomes 1,
// negative Left and Top become 0, and Right and Bottom are raised to 1, while the scratch count
// and the dust density stay outside the ranges their setters allow.
TEST_F(AgingTest, LoadingAdjustsOnlyAfterACompleteRead)
{
    auto values = Saved(filter);
    values["Movie_colors"] = 3;
    values["Left"] = -5;
    values["Top"] = -1;
    values["Right"] = 0;
    values["Bottom"] = -7;
    values["Maximum_scratches"] = 1000;  // kept as stored
    values["Dust_density"] = -3;
    ASSERT_EQ(LoadSettings(filter, values), S_OK);
    auto loaded = Saved(filter);
    EXPECT_EQ(loaded["Movie_colors"], 1);
    EXPECT_EQ(loaded["Left"], 0);
    EXPECT_EQ(loaded["Top"], 0);
    EXPECT_EQ(loaded["Right"], 1);
    EXPECT_EQ(loaded["Bottom"], 1);
    EXPECT_EQ(loaded["Maximum_scratches"], 1000);
    EXPECT_EQ(loaded["Dust_density"], -3);

    // A missing key ends the load there: later keys keep their defaults and
    // nothing is adjusted.
    values.erase("Maximum_scratches");
    values["Enable_dust"] = 0;
    values["Scratch_height"] = 9;
    EXPECT_EQ(LoadSettings(filter, values), E_FAIL);
    loaded = Saved(filter);
    // Enable_dust stands before the missing key in the order of reading, so its new value has
    // arrived.
    EXPECT_EQ(loaded["Enable_dust"], 0);
    EXPECT_EQ(loaded["Movie_colors"], 3);
    EXPECT_EQ(loaded["Left"], -5);
    // 2 is the default, although the load before this one had left 1000: a load begins by
    // resetting the settings. Scratch_height comes after the gap, so the 9 in the map is not
    // reached.
    EXPECT_EQ(loaded["Maximum_scratches"], 2);
    EXPECT_EQ(loaded["Scratch_height"], 1600);
}

// The noise bits can be followed by hand. 12345 is 0x3039 with bit 12 set and bits 20 and 28
// clear, so the first pixel is e8 d8 d8; 3554416254 is 0xD3DC167E with all three set, so the
// second is e8 e8 e8.
TEST_F(AgingTest, LuminanceOnWhiteGives216Or232)
{
    Stream(2, 2);
    Passes(true, false, false, false);
    filter->put_MovieColors(COLOR_LUMINANCE);
    Frame24 f(2, 2);
    std::fill(f.src.begin(), f.src.end(), 255);
    filter->ProcessFrame(f.Buffers());
    // Draws 12345, 3554416254, ... set the +16 by their bits 12, 20 and 28;
    // the row padding is copied with the frame.
    EXPECT_EQ(f.dst, FromHex("e8d8d8e8e8e8ffffd8d8d8e8d8e8ffff"));
    // Four pixels took four draws, one for each; the two padding bytes at the end of a row take
    // none.
    EXPECT_EQ(filter->Random().State(), StateAfter(4));
}

// The mode is left at its default, COLOR_ALL. The draws are those of the white frame, so the
// pattern of +16 is the same and just the base changes: e8 becomes 28 and d8 becomes 18.
TEST_F(AgingTest, AllColoursOnBlackGive24Or40)
{
    Stream(2, 2);
    Passes(true, false, false, false);
    Frame24 f(2, 2);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(f.dst, FromHex("28181828282800001818182818280000"));
}

// Runs the four passes together, as they are all on by default. The source is the same for each
// frame, so the differences between the expected pictures come from the generator and from the
// scratches and bursts carried over. The frames cannot be reordered or checked one at a time.
TEST_F(AgingTest, EveryPassWithDefaultsOverFourFrames)
{
    Stream(6, 5);  // ScratchHeight drops to 5 on connection
    filter->put_MaximumScratches(100);
    Frame24 f(6, 5);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<BYTE>(i * 37 + 11);
    const char* expected[4] = {
        "313c5884a0bbc7233f6a76a2bec925516d78a5cacc2753c0c0c0c0c0c055717da9b4d02c486389aeb7e23e5a7681adc9e5305c6894afcbe7"
        "434e6d92a2bd2935616c88b4d02b47636f9ab6c21e4951769da8d4204c57738fbbc6224e6a85a1bdd934355a",
        "214c5874a0abd7333f6a8692aed925416d88a5cacc2743c6c0c05a202045717da9b4d083404089aec7d22eb1e0e0adc9d5304c78949fbb6e"
        "60606d92a2bd29c0c0c0c0c0c01b37536f9ab6d21e4951769da8c4c0c0c0c0c0c0d6223e6a85a1bdc924355a",
        "314c6884a0abd7333f5a8692bec925416d88a5cacc27536f7ba6c2de2a45617df060602c486389aeb7d22e4a66819db9e5405c68db8080e7"
        "435e6d92b2cd2945616ce020201b47537f9aa6c21e4951769da8c4204c57db4040c6223e6a75a1bdd924355a",
        "88ffffcbffffc7234f6a86a2aed935516d78a5ca63ffffffffffb2ce2ac0c0c0c0c0c02c586389ae5effffffffffadc9d5c0c0c0c0c0c0c0"
        "c0c06d9249ffffffffff98b4c083ffffd6e0e0c0c0c05176f4ffffffffff839fbb5e8080b1ffffadc934355a",
    };
    // The generator's state after each frame. When a picture differs but its state agrees, the
    // number of draws is right and the drawing is the place to look.
    const uint32_t states[4] = {1458640444u, 2761731554u, 757337250u, 2683720330u};
    for (int i = 0; i < 4; ++i) {
        filter->ProcessFrame(f.Buffers());
        EXPECT_EQ(f.dst, FromHex(expected[i])) << "frame " << i;
        EXPECT_EQ(filter->Random().State(), states[i]) << "frame " << i;
    }
}

// With a maximum of 0 there is no slot to look at, so the pass neither changes a pixel nor draws a
// number. A draw here would shift the random sequence of the passes that follow.
TEST_F(AgingTest, NoScratchSlotsDrawNothing)
{
    Stream(4, 4);
    Passes(false, true, false, false);
    filter->put_MaximumScratches(0);
    Frame24 f(4, 4);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<BYTE>(i);
    for (int i = 0; i < 5; ++i) {
        filter->ProcessFrame(f.Buffers());
        EXPECT_EQ(f.dst, f.src);
    }
    EXPECT_EQ(filter->Random().State(), 0u);
}

TEST_F(AgingTest, LiveScratchBrightensItsColumnWithTheRunningValue)
{
    Stream(4, 4);
    filter->put_ScratchHeight(4);
    Passes(false, true, false, false);
    // The fields are life, position, drift and start offset. Positions are in 256ths of a column,
    // so 256 is column 1; a life of 2 lets the scratch be drawn now and leaves 1.
    filter->ScratchSlot(0) = {2, 256, 0, 0};  // column 1
    Frame24 f(4, 4);
    std::fill(f.src.begin(), f.src.end(), 100);
    filter->ProcessFrame(f.Buffers());
    // y = 12345 mod 4 = 1; 1 + 4 > 4, so rows 1 to 3. The running value takes
    // the red byte (0x64) and adds 0x20 to each byte: 0x202084, 0x404084,
    // 0x606084. Slot 1 then draws 3554416254, whose top bits keep it free.
    for (LONG row = 0; row < 4; ++row)
        for (LONG x = 0; x < 4; ++x) {
            std::vector<BYTE> want{100, 100, 100};
            // Pixels lie in memory with the low byte first, so the running value 0x404084 of row 2
            // is read as 132, 64, 64.
            if (x == 1 && row >= 1) want = {132, static_cast<BYTE>(32 * row), static_cast<BYTE>(32 * row)};
            EXPECT_EQ(f.OutPixel(x, row), want) << x << "," << row;
        }
    // Two draws for the default two slots: one places the live scratch, the other decides whether
    // the empty slot starts.
    EXPECT_EQ(filter->Random().State(), StateAfter(2));
    EXPECT_EQ(filter->ScratchSlot(0).life, 1);
    EXPECT_EQ(filter->ScratchSlot(1).life, 0);
}

// A scratch is moved before it is drawn, and one that has left the picture dies at once whatever
// life it had. The pass then stops, which the untouched later slots and the unchanged generator
// show.
TEST_F(AgingTest, ScratchLeavingTheFrameEndsThePassForThatFrame)
{
    Stream(4, 4);
    Passes(false, true, false, false);
    filter->put_MaximumScratches(3);
    for (LONG drift : {-257, 768}) {  // from column 1 off the left edge, off the right edge
        // Drift -257 takes position 256 to -1, just left of column 0; drift 768 takes it to 1024,
        // which is 4 * 256 and so the first column past a width of 4.
        filter->ScratchSlot(0) = {5, 256, drift, 0};
        filter->ScratchSlot(1) = {3, 512, 256, 1};
        Frame24 f(4, 4);
        std::fill(f.src.begin(), f.src.end(), 9);
        const uint32_t before = filter->Random().State();
        filter->ProcessFrame(f.Buffers());
        EXPECT_EQ(filter->ScratchSlot(0).life, 0);
        // The later slots are neither moved nor drawn nor started.
        EXPECT_EQ(filter->ScratchSlot(1).position, 512);
        EXPECT_EQ(filter->ScratchSlot(1).life, 3);
        EXPECT_EQ(filter->ScratchSlot(2).life, 0);
        EXPECT_EQ(filter->Random().State(), before);
        EXPECT_EQ(f.dst, f.src);
    }
}

// Runs the four passes inside a rectangle for 30 frames and requires the rest of the picture, row
// padding included, to stay as it was.
TEST_F(AgingTest, AreaModeLeavesTheOutsideAndScalesScratches)
{
    Stream(8, 8);
    filter->put_MaximumScratches(100);
    filter->put_AlwaysAddPits(VARIANT_TRUE);
    filter->put_RandomPits(VARIANT_FALSE);
    Frame24 f(8, 8);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<BYTE>(i * 13 + 5);
    // Columns 2 to 5 and picture rows 1 to 4 from the top. Rows are stored from the bottom up, so
    // in the buffer these are rows 3 to 6, with the origin at 8 - 5 = 3.
    const EffectArea area = f.Area(2, 1, 6, 5);
    bool changed = false;
    for (int frame = 0; frame < 30; ++frame) {
        filter->ProcessArea(f.Buffers(), area);
        for (LONG row = 0; row < 8; ++row)
            for (LONG x = 0; x < f.stride; ++x) {
                // x counts bytes: 2 * 3 = 6 is the first byte inside and 6 * 3 = 18 the first one
                // past the right edge.
                const bool inside = row >= area.originRow && row < area.originRow + 4 && x >= 6 && x < 18;
                const size_t i = static_cast<size_t>(row * f.stride + x);
                if (inside)
                    changed |= f.dst[i] != f.src[i];
                else
                    ASSERT_EQ(f.dst[i], f.src[i]) << frame << ": " << row << "," << x;
            }
    }
    // Without this a filter that does nothing in area mode would pass, since the checks above look
    // just at the outside.
    EXPECT_TRUE(changed);
}

TEST_F(AgingTest, ScratchesInAHalfHeightAreaAreHalfAsLong)
{
    Stream(4, 8);
    filter->put_ScratchHeight(8);
    Passes(false, true, false, false);
    filter->ScratchSlot(0) = {2, 256, 0, 2};  // column 1, start offset 2
    Frame24 f(4, 8);
    std::fill(f.src.begin(), f.src.end(), 100);
    // The area is the top half: buffer rows 4 to 7. y = 1; with the length
    // 8 * 4 / 8 = 4, 1 - 2 + 4 <= 4 covers 4 - 2 = 2 rows (the full 8 would
    // have covered 3).
    filter->ProcessArea(f.Buffers(), f.Area(0, 0, 4, 4));
    for (LONG row = 0; row < 8; ++row)
        for (LONG x = 0; x < 4; ++x) {
            std::vector<BYTE> want{100, 100, 100};
            // Rows count from the area's origin, buffer row 4, so y = 1 is row 5. The running
            // value starts there with 32 and reaches 64 in row 6.
            if (x == 1 && (row == 5 || row == 6))
                want = {132, static_cast<BYTE>(32 * (row - 4)), static_cast<BYTE>(32 * (row - 4))};
            EXPECT_EQ(f.OutPixel(x, row), want) << x << "," << row;
        }
}

// Compares dust forced on each frame with dust that comes in bursts. The source is black and the
// grains are red, so a frame that differs from its source is a dusty one.
TEST_F(AgingTest, AlwaysAddDustDrawsOnEveryFrame)
{
    Stream(4, 4);
    Passes(false, false, false, true);
    filter->put_RandomDust(VARIANT_FALSE);
    filter->put_RandomDustDensity(VARIANT_FALSE);
    filter->put_DustColorType(NOISE_CUSTOM);
    filter->put_DustColor(0x0000FF);  // red
    filter->put_AlwaysAddDust(VARIANT_TRUE);
    Frame24 f(4, 4);
    // Ten grains of five steps each, 9 draws a grain.
    const auto expected =
        FromHex("0000000000000000000000ff0000ff0000000000000000000000000000ff0000000000000000000000000000ff000000");
    // The same picture is expected three times while the generator moves on by 10 * 9 = 90 draws a
    // frame.
    for (int i = 1; i <= 3; ++i) {
        filter->ProcessFrame(f.Buffers());
        EXPECT_EQ(f.dst, expected) << i;
        EXPECT_EQ(filter->Random().State(), StateAfter(90 * i));
    }

    // Without it dust comes in bursts: the first frame's test draws 12345
    // (top bits clear) and then 3554416254 >> 29 = 6 dusty frames.
    filter->put_AlwaysAddDust(VARIANT_FALSE);
    // A second filter is needed because this one's generator has already made 270 draws. The copy
    // takes over the settings but begins its own sequence at 0.
    OtherFilter bursty;
    ASSERT_EQ(LoadSettings(bursty.f, Saved(filter)), S_OK);
    bursty.f->StartStreaming();
    for (int i = 0; i < 9; ++i) {
        bursty.f->ProcessFrame(f.Buffers());
        const bool dusty = f.dst != f.src;
        // Frame 0 just sets the length of the burst; frames 1 to 6 use it up, and 7 and 8 are
        // clean again.
        EXPECT_EQ(dusty, i >= 1 && i <= 6) << i;
    }
}

// Loading does not clamp, so the passes have to limit the numbers themselves. A filter loaded with
// 1000000 must draw the same pictures, with the same number of draws, as one loaded with 100.
TEST_F(AgingTest, StoredValuesBeyondThePutRangesAreLimitedWhereUsed)
{
    auto values = Saved(filter);
    values["Maximum_scratches"] = 1000000;
    values["Dust_density"] = 1000000;
    values["Pits_density"] = 1000000;
    values["Random_dust"] = 0;
    values["Enable_dust_density"] = 0;
    values["Always_dust"] = 1;
    values["Random_pits"] = 0;
    values["Enable_pits_density"] = 0;
    values["Always_pits"] = 1;
    ASSERT_EQ(LoadSettings(filter, values), S_OK);
    values["Maximum_scratches"] = 100;
    values["Dust_density"] = 100;
    values["Pits_density"] = 100;
    OtherFilter limited;
    ASSERT_EQ(LoadSettings(limited.f, values), S_OK);

    ASSERT_EQ(ConnectRgb24(filter, upstream, 8, 6), S_OK);
    CUpstreamPin upstream2;
    ASSERT_EQ(ConnectRgb24(limited.f, upstream2, 8, 6), S_OK);
    filter->StartStreaming();
    limited.f->StartStreaming();
    Frame24 a(8, 6), b(8, 6);
    for (int i = 0; i < 3; ++i) {
        filter->ProcessFrame(a.Buffers());
        limited.f->ProcessFrame(b.Buffers());
        EXPECT_EQ(a.dst, b.dst);
        EXPECT_EQ(filter->Random().State(), limited.f->Random().State());
    }
    LONG v = 0;
    filter->get_MaximumScratches(&v);
    EXPECT_EQ(v, 1000000);  // the stored value stays
    // TearDown disconnects just the fixture's own filter. upstream2 was declared after limited and
    // is destroyed before it, so this connection has to be undone by hand first.
    limited.f->GetPin(0)->Disconnect();
}

TEST_F(AgingTest, DustDensityFromSettingsTakesAtMostAThousandGrains)
{
    auto values = Saved(filter);
    values["Dust_density"] = INT32_MAX;
    values["Random_dust"] = 0;
    values["Enable_dust_density"] = 0;
    values["Always_dust"] = 1;
    ASSERT_EQ(LoadSettings(filter, values), S_OK);
    Stream(4, 4);
    // Has to follow the load, which sets the four enable switches from the saved values and would
    // turn the other passes on again.
    Passes(false, false, false, true);
    Frame24 f(4, 4);
    filter->ProcessFrame(f.Buffers());
    // 100 x 10 grains, each 4 draws and 5 turns.
    EXPECT_EQ(filter->Random().State(), StateAfter(9000));
}

TEST_F(AgingTest, EmptyAreasSkipThePassesThatDivideByTheirSize)
{
    Stream(6, 6);
    filter->put_MaximumScratches(100);
    filter->put_RandomDust(VARIANT_FALSE);
    filter->put_AlwaysAddDust(VARIANT_TRUE);
    Frame24 f(6, 6);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<BYTE>(i);
    // An area without width, one without height and one without either at the far corner. Each has
    // to leave the whole picture as it was.
    for (const EffectArea& a : {f.Area(3, 1, 3, 5), f.Area(1, 2, 5, 2), f.Area(6, 6, 6, 6)}) {
        filter->ProcessArea(f.Buffers(), a);
        EXPECT_EQ(f.dst, f.src);
    }
    // Not a single number was drawn for the three empty areas, so they do not shift the random
    // sequence of later frames.
    EXPECT_EQ(filter->Random().State(), 0u);
    // One pixel wide or high: the passes run, the pits pass is skipped.
    for (const EffectArea& a : {f.Area(2, 0, 3, 6), f.Area(0, 4, 6, 5), f.Area(5, 5, 6, 6)})
        filter->ProcessArea(f.Buffers(), a);
}

// The density unit is the processed area divided by 30720, rounded down but never below 1. It is
// worked out again at each start, so a changed area takes effect then.
TEST_F(AgingTest, StreamingStartSetsTheDensityUnitAndKeepsScratches)
{
    ASSERT_EQ(ConnectRgb24(filter, upstream, 640, 480), S_OK);
    filter->StartStreaming();
    EXPECT_EQ(filter->DensityUnit(), 10);  // 307200 / 30720
    // 320 by 240 is 76800 pixels, and 76800 / 30720 = 2.5 is cut to 2.
    filter->SetEffectArea(0, 320, 0, 240);
    filter->put_EffectAreaEnabled(VARIANT_TRUE);
    filter->ScratchSlot(7) = {4, 1000, 3, 0};
    filter->StopStreaming();
    filter->StartStreaming();
    EXPECT_EQ(filter->DensityUnit(), 2);  // 76800 / 30720
    EXPECT_EQ(filter->ScratchSlot(7).life, 4);
    // 100 * 100 / 30720 would be 0, so the lower limit of 1 applies.
    filter->SetEffectArea(0, 100, 0, 100);
    filter->StartStreaming();
    EXPECT_EQ(filter->DensityUnit(), 1);
    EXPECT_EQ(filter->DustBurst(), 0);
    EXPECT_EQ(filter->PitBurst(), 0);
}

// Without a running stream the filter copies its input, both before the first start and after a
// stop, through ProcessFrame as well as Transform.
TEST_F(AgingTest, FramesPassThroughWithoutAStream)
{
    ASSERT_EQ(ConnectRgb24(filter, upstream, 4, 4), S_OK);
    Frame24 f(4, 4);
    for (size_t i = 0; i < f.src.size(); ++i) f.src[i] = static_cast<BYTE>(i * 3);
    filter->ProcessFrame(f.Buffers());
    EXPECT_EQ(f.dst, f.src);
    filter->StartStreaming();
    filter->StopStreaming();
    // Four rows of 4 * 3 = 12 bytes make 48, with no padding. The output starts as 0xEE, a value
    // the source does not contain, so bytes left unwritten would show.
    TestSample in(48), out(48, 0xEE);
    in.Fill(f.src);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(out.data, in.data);
    EXPECT_EQ(filter->Random().State(), 0u);
}
