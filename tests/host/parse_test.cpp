// The command's name matching and value parsing, directly.
#include <gtest/gtest.h>

#include "host/catalog.h"
#include "host/commands.h"
#include "host/errors.h"
#include "host/values.h"

using namespace kaleidos_host;

namespace {

TEST(HostNames, EffectsMatchWithoutCaseSpacesOrUnderscores)
{
    const struct {
        const char* typed;
        const char* effect;
    } cases[] = {{"aging", "aging"}, {"Bump Map", "bumpmap"}, {"BUMP_MAP", "bumpmap"}, {"glass tile", "glasstile"},
                 {"Glass_Tile", "glasstile"}, {"LENS", "lens"}, {"mAzE", "maze"}, {"Rain", "rain"}, {"dizzy", "dizzy"}};
    for (const auto& c : cases) EXPECT_EQ(FindEffect(c.typed).name, c.effect) << c.typed;
}

TEST(HostNames, AMissNamesTheClosestEffects)
{
    const struct {
        const char* typed;
        const char* first;
    } cases[] = {{"lense", "lens"}, {"bump", "bumpmap"}, {"glas", "glasstile"}, {"rian", "rain"}, {"agin", "aging"}};
    for (const auto& c : cases) {
        try {
            FindEffect(c.typed);
            // A call that returns has to be failed by hand: without this, a name that matched
            // would leave the try quietly and its row would pass.
            ADD_FAILURE() << c.typed << " matched";
        } catch (const HostError& e) {
            EXPECT_EQ(e.Code(), kExitUsage);
            const std::string m = e.what();
            const size_t mean = m.find("did you mean ");
            // Ends the test when the phrase is missing, because npos + 13 wraps round to 12 and
            // the next line would then compare unrelated text.
            ASSERT_NE(mean, std::string::npos) << m;
            // 13 is the length of "did you mean ", so only the first suggestion is compared and
            // others may follow it: for "lense" the next four characters must be "lens".
            EXPECT_EQ(m.substr(mean + 13, std::string(c.first).size()), c.first) << m;
        }
    }
}

TEST(HostValues, IntegersInDecimalOrHexWithinThirtyTwoBits)
{
    // Hexadecimal may fill all 32 bits and wrap to a negative number, while decimal stops at
    // 2147483647. A leading zero does not mean octal: "010" is ten.
    const struct {
        const char* text;
        int32_t value;
    } good[] = {{"0", 0},          {"42", 42},      {"-7", -7},         {"0x1F", 31},
                {"0XC0C0C0C0", static_cast<int32_t>(0xC0C0C0C0u)},          {"2147483647", 2147483647},
                {"-2147483648", INT32_MIN},        {"010", 10},       {"+5", 5}};
    for (const auto& c : good) EXPECT_EQ(ParseInteger(c.text, "X"), c.value) << c.text;
    for (const char* bad : {"", "x", "12a", "0x", "2147483648", "0x100000000", "1.5", "--1", " 1", "-0x5x"})
        EXPECT_THROW(ParseInteger(bad, "X"), HostError) << bad;
}

TEST(HostValues, BooleansInEveryUsualSpelling)
{
    for (const char* t : {"true", "TRUE", "on", "yes", "1"}) EXPECT_TRUE(ParseBoolean(t, "X")) << t;
    for (const char* f : {"false", "Off", "no", "0"}) EXPECT_FALSE(ParseBoolean(f, "X")) << f;
    for (const char* bad : {"", "2", "maybe", "-1"}) EXPECT_THROW(ParseBoolean(bad, "X"), HostError) << bad;
}

TEST(HostValues, SizesAndRates)
{
    int w = 0, h = 0;
    ParseSize("640x480", &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    for (const char* bad : {"640", "x480", "640x", "0x10", "-1x5", "10x10x10", "axb"})
        EXPECT_THROW(ParseSize(bad, &w, &h), HostError) << bad;
    const struct {
        const char* text;
        int num, den;
    } rates[] = {{"30", 30000, 1000}, {"25", 25000, 1000}, {"29.97", 30000, 1001}, {"30000/1001", 30000, 1001}, {"12.5", 12500, 1000}};
    for (const auto& c : rates) {
        const Rational r = ParseRate(c.text);
        // Cross-multiplying accepts any equal fraction, so 30/1 passes for 30000/1000, and the
        // casts do the products in 64 bits. "29.97" has to become 30000/1001 exactly: 2997/100
        // would give 2997 * 1001 = 2999997 against 30000 * 100 = 3000000.
        EXPECT_EQ(static_cast<int64_t>(r.num) * c.den, static_cast<int64_t>(c.num) * r.den) << c.text;
    }
    for (const char* bad : {"0", "-5", "fast", "30/0", "1e9", "nan"}) EXPECT_THROW(ParseRate(bad), HostError) << bad;
}

}  // namespace
