/*
 * Runs the built command on one raw 64x48 clip and checks how options given as text become effect
 * settings, pixels and messages. A test usually applies an effect with --set or --area, then
 * compares the output bytes, the error text or the values that a separate `settings show` reports.
 * Stored settings change only with --save, and they last from one command to the next within a
 * test, while each test starts with an empty registry. The last tests read the property listing,
 * both as text and as JSON parsed by Python.
 */
#include <map>

#include "run.h"

namespace {

// 64 * 48 pixels of three bytes, 9216 in all, with no padding between rows.
constexpr size_t kFrameBytes = size_t{64} * 48 * 3;


class SetTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Thirty frames: Rain's first drops land a few frames in.
        ASSERT_EQ(Sh(RawClip(30) + " > in.bgr").code, 0);
    }
    // The stored values in words, from the comment line `settings show` puts
    // before each key: "; Refraction 20".
    std::map<std::string, std::string> Stored(const std::string& effect)
    {
        const RunResult r = Sh("$KALEIDOS settings " + effect + " show");
        EXPECT_EQ(r.code, 0) << r.err;
        std::map<std::string, std::string> values;
        std::stringstream s(r.out);
        for (std::string line; std::getline(s, line);) {
            // Looks for "; " at position 0 only, so the NAME=VALUE lines are skipped.
            if (line.rfind("; ", 0) != 0) continue;
            const size_t space = line.find(' ', 2);
            // In "; Refraction 20" the next space is at 12, so the name is the 10 characters from
            // 2 and the value is "20". A value keeps any spaces of its own.
            if (space != std::string::npos) values[line.substr(2, space - 2)] = line.substr(space + 1);
        }
        return values;
    }
};

// With Enabled off every effect copies its frames: the raw path then hands
// back exactly the bytes it was given, which pins row order and packing.
TEST_F(SetTest, DisabledEffectsReturnTheirInputByteForByte)
{
    const std::string input = Read(Path("in.bgr"));
    // Stops a short or empty clip from making the comparisons below meaningless.
    ASSERT_EQ(input.size(), 30 * kFrameBytes);
    for (const std::string& effect : EffectNames()) {
        const RunResult r = Sh("$KALEIDOS apply " + effect + " -i - --size 64x48 --set enabled=false -o - < in.bgr > out.bgr");
        ASSERT_EQ(r.code, 0) << effect << ": " << r.err;
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both 276480-byte
        // strings on a mismatch.
        EXPECT_TRUE(Read(Path("out.bgr")) == input) << effect;
        // And with the effect on, the picture changes.
        ASSERT_EQ(Sh("$KALEIDOS apply " + effect + " -i in.bgr --size 64x48 -o on.bgr -y").code, 0);
        EXPECT_FALSE(Read(Path("on.bgr")) == input) << effect;
    }
}

TEST_F(SetTest, ValuesOfEveryKindAreParsedByThePropertysType)
{
    // The colour row shows the byte order: the low byte is red, so 0x10203040 gives 40, 30, 20,
    // and its top byte does not appear in the words.
    const struct {
        const char* effect;
        const char* set;
        const char* property;
        const char* stored;
    } cases[] = {
        {"lens", "Refraction=40", "Refraction", "40"},                     // decimal integer
        {"aging", "DustColor=0x10203040", "DustColor", "#403020"},        // hexadecimal integer
        {"aging", "MovieColors=color_luminance", "MovieColors", "COLOR_LUMINANCE"},  // enumeration by name
        {"aging", "MovieColors=8", "MovieColors", "COLOR_CH3"},           // enumeration by number
        {"aging", "PitsColorType=NOISE_CUSTOM", "PitsColorType", "NOISE_CUSTOM"},
        {"lens", "KeepOriginalSurroundings=off", "KeepOriginalSurroundings", "false"},  // booleans
        {"maze", "EffectAreaEnabled=yes", "EffectAreaEnabled", "true"},
        {"rain", "ENABLED=0", "Enabled", "false"},
        {"glasstile", "tilewidth=7", "TileWidth", "7"},                    // names without regard to case
    };
    for (const auto& c : cases) {
        const RunResult r = Sh(std::string("$KALEIDOS apply ") + c.effect + " -i in.bgr --size 64x48 -o out.bgr -y --save --set " + c.set);
        ASSERT_EQ(r.code, 0) << c.set << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.set;
        // A property missing from the output reads as an empty string from the map and fails here.
        EXPECT_EQ(Stored(c.effect)[c.property], c.stored) << c.set;
    }
}

TEST_F(SetTest, ClampedValuesAreReportedOnceAndAreaPutsSeeTheRealFrame)
{
    const RunResult r = Sh("$KALEIDOS apply lens -i in.bgr --size 64x48 -o out.bgr --save --set Refraction=500 "
                           "--set Right=5000 --set Bottom=5000 --set EffectAreaEnabled=true");
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole error text is compared, so a second report of the same clamp, or one for
    // EffectAreaEnabled, would fail.
    EXPECT_EQ(r.err, "kaleidos: Refraction 500 is above the maximum 160; stored 160\n"
                     "kaleidos: Right 5000 is beyond the frame width 64; stored 64\n"
                     "kaleidos: Bottom 5000 is beyond the frame height 48; stored 48\n");
    auto stored = Stored("lens");
    EXPECT_EQ(stored["Refraction"], "160");
    EXPECT_EQ(stored["Right"], "64");
    EXPECT_EQ(stored["Bottom"], "48");
}

// The effect inside 16,12 - 48,36 of the 64x48 frames, however the area is given.
TEST_F(SetTest, TheAreaComesOutAsAskedWhateverTheOrder)
{
    // All five mean the same edges: 25% of 64x48 is 16,12 and 50% is 32,24, so the right edge is
    // 16 + 32 = 48 and the bottom 12 + 24 = 36. The last two set Right or Bottom before Left and
    // Top, so an edge must not be judged against one still to come.
    const char* ways[] = {
        "--area 16,12,32,24",
        "--area 25%,25%,50%,50%",
        "--set EffectAreaEnabled=on --set Left=16 --set Top=12 --set Right=48 --set Bottom=36",
        "--set Right=48 --set Bottom=36 --set Left=16 --set Top=12 --set EffectAreaEnabled=on",
        "--set Bottom=36 --set Left=16 --set EffectAreaEnabled=on --set Top=12 --set Right=48",
    };
    const std::string input = Read(Path("in.bgr"));
    std::string first;
    for (const char* way : ways) {
        const RunResult r = Sh(std::string("$KALEIDOS apply lens -y -i in.bgr --size 64x48 -o out.bgr --set Refraction=40 ") + way);
        ASSERT_EQ(r.code, 0) << way << ": " << r.err;
        EXPECT_EQ(r.err, "") << way;
        const std::string out = Read(Path("out.bgr"));
        ASSERT_EQ(out.size(), input.size()) << way;
        // The first way's output is the reference for the other four.
        if (first.empty()) first = out;
        EXPECT_TRUE(out == first) << way;
    }
    // Outside the area every pixel is the input's; inside the lens moved some.
    bool inside = false;
    for (size_t at = 0; at < input.size(); at += 3) {
        // The offset within the frame gives the pixel: 2352 / 3 = 784, which is x 16, y 12, the
        // area's first. The right and bottom edges are exclusive, so x 48 and y 36 are already
        // outside.
        const size_t pixel = (at % kFrameBytes) / 3, x = pixel % 64, y = pixel / 64;
        const bool same = first.compare(at, 3, input, at, 3) == 0;
        if (x < 16 || x >= 48 || y < 12 || y >= 36)
            ASSERT_TRUE(same) << "pixel " << x << "," << y << " outside the area changed";
        else
            inside = inside || !same;
    }
    // Without this an effect that did nothing would pass the loop.
    EXPECT_TRUE(inside);
    // An edge the frame cannot have is stored where it can be, and said so.
    const RunResult r = Sh("$KALEIDOS apply lens -y -i in.bgr --size 64x48 -o out.bgr --area 10,10,20,20 --set Left=3");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("--area and --set Left both place the effect area"), std::string::npos) << r.err;
    const RunResult wide = Sh("$KALEIDOS apply lens -y -i in.bgr --size 64x48 -o out.bgr --set Right=64 --set Left=500");
    // 63 is the last column of a 64-wide frame, which keeps Left below Right=64. The exact match
    // also shows that Right=64 itself is not reported.
    EXPECT_EQ(wide.err, "kaleidos: Left 500 is beyond the frame width 64; stored 63\n");
}

TEST_F(SetTest, ColoursTakeEveryForm)
{
    // One colour in five forms. As a number red is the low byte, so FF, 80, 00 becomes 0x000080FF,
    // which is 128 * 256 + 255 = 33023.
    for (const char* colour : {"#FF8000", "#ff8000", "255,128,0", "0x000080FF", "33023"}) {
        const RunResult r = Sh(std::string("$KALEIDOS apply aging -y -i in.bgr --size 64x48 -o out.bgr --save --set DustColor=") + colour);
        ASSERT_EQ(r.code, 0) << colour << ": " << r.err;
        EXPECT_EQ(Stored("aging")["DustColor"], "#FF8000") << colour;
        // The stored key has its own name and holds the plain decimal number; the newlines on both
        // sides make the whole line match.
        EXPECT_NE(Sh("$KALEIDOS settings aging show").out.find("\nRGB_dust=33023\n"), std::string::npos) << colour;
    }
    // Wrong length, wrong digits, a part above 255, too few parts, too many, and a colour name.
    for (const char* bad : {"#FF80", "#GG8000", "256,0,0", "1,2", "1,2,3,4", "red"}) {
        const RunResult r = Sh(std::string("$KALEIDOS apply aging -y -i in.bgr --size 64x48 -o out.bgr --set DustColor=") + bad);
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.err.find("DustColor"), std::string::npos) << bad << ": " << r.err;
    }
    const RunResult list = Sh("$KALEIDOS list aging");
    EXPECT_NE(list.out.find("default #101010 (stored 0x10101010)"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("colours are given as #RRGGBB, R,G,B or the stored number"), std::string::npos);
}

TEST_F(SetTest, WithoutSaveTheStoredSettingsStay)
{
    ASSERT_EQ(Sh("$KALEIDOS apply lens -i in.bgr --size 64x48 -o out.bgr --set Refraction=33").code, 0);
    // 20 is the default, since nothing has been saved in this test's registry.
    EXPECT_EQ(Stored("lens")["Refraction"], "20");
}

TEST_F(SetTest, BadPropertiesAndValuesFailBeforeAnyOutput)
{
    const struct {
        const char* set;
        const char* message;
    } cases[] = {
        {"Refractoin=3", "unknown property \"Refractoin\"; did you mean Refraction"},
        {"Refraction=abc", "Refraction: \"abc\" is not an integer"},
        {"Refraction=99999999999", "out of the 32-bit range"},
        {"Enabled=maybe", "is not a boolean"},
        {"Refraction", "is not NAME=VALUE"},
        {"=5", "is not NAME=VALUE"},
    };
    for (const auto& c : cases) {
        const RunResult r = Sh(std::string("$KALEIDOS apply lens -i in.bgr --size 64x48 -o out.mp4 --set ") + c.set);
        EXPECT_EQ(r.code, 2) << c.set << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.set << ": " << r.err;
        // Checked after every row, so a bad option has to be caught before the output file is
        // opened.
        EXPECT_FALSE(std::filesystem::exists(Path("out.mp4"))) << c.set;
    }
    const RunResult e = Sh("$KALEIDOS apply aging -i in.bgr --size 64x48 -o out.mp4 --set MovieColors=COLOR_PINK");
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(e.err.find("is not a MOVIE_COLORS value"), std::string::npos) << e.err;
}

TEST_F(SetTest, ListShowsPropertiesFromTheDescriptions)
{
    const RunResult text = Sh("$KALEIDOS list glass_tile");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("TileWidth"), std::string::npos);
    EXPECT_NE(text.out.find("2..50"), std::string::npos) << text.out;
    const RunResult json = Sh("$KALEIDOS list aging --json");
    ASSERT_EQ(json.code, 0) << json.err;
    // Matches the text exactly, including the order of the fields and the spaces between them.
    EXPECT_NE(json.out.find("{\"name\": \"MovieColors\", \"dispid\": 6, \"type\": \"MOVIE_COLORS\""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"COLOR_LUMINANCE\", \"value\": 16}"), std::string::npos);
    // JSON that Python reads back, one entry per effect.
    const RunResult all = Sh("$KALEIDOS list --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))'");
    EXPECT_EQ(all.out, "7\n") << all.err;
}

// Ranges, defaults and flags come as JSON numbers and booleans; frame-bound
// ranges say so; the minimum frame size is given.
TEST_F(SetTest, ListJsonTypesItsValues)
{
    // The script is passed to the shell in single quotes, so it must not contain one itself.
    // `lens, =` accepts a list of exactly one effect, and a failed assert ends Python before it
    // prints "ok", leaving the reason in the error text.
    const char* check = R"PY(
import json, sys
lens, = json.load(sys.stdin)
p = {x["name"]: x for x in lens["properties"]}
r = p["Refraction"]
assert (r["min"], r["max"], r["default"], r["frameDependent"]) == (10, 160, 20, False), r
assert len(r["help"].split()) > 4 and not r["help"].startswith("property"), r
assert p["KeepOriginalSurroundings"]["default"] is True
assert p["Left"]["frameDependent"] is True and p["Left"]["follows"] == "width"
assert (lens["minWidth"], lens["minHeight"]) == (1, 1)
print("ok")
)PY";
    const RunResult r = Sh(std::string("$KALEIDOS list lens --json | python3 -c '") + check + "'");
    EXPECT_EQ(r.out, "ok\n") << r.err;
    const RunResult rain = Sh("$KALEIDOS list rain --json | python3 -c 'import json,sys; e,=json.load(sys.stdin); "
                              "print(e[\"minWidth\"], e[\"minHeight\"])'");
    EXPECT_EQ(rain.out, "8 8\n") << rain.err;
}

}  // namespace
