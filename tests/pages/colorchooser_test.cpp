// The colour dialog as a caller meets it through the sink.
#include <gtest/gtest.h>

#include "platform/win32/colorchooser.h"

namespace {

// Installs a sink for the length of a block. SetColorChooserSink returns the sink it replaces, and
// the destructor puts that one back, so scopes can nest and a test that ends early still leaves
// the earlier sink in place.
struct SinkScope {
    explicit SinkScope(ColorChooserSink sink) : previous(SetColorChooserSink(std::move(sink))) {}
    ~SinkScope() { SetColorChooserSink(std::move(previous)); }
    ColorChooserSink previous;
};

CHOOSECOLORA Request(COLORREF* custom, COLORREF initial, DWORD flags)
{
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof(cc);
    cc.rgbResult = initial;
    cc.lpCustColors = custom;
    cc.Flags = flags;
    return cc;
}

TEST(ColorChooser, ConfirmReturnsColourAndWritesCustomTableBack)
{
    COLORREF custom[kCustomColorCount] = {};
    custom[3] = 0x123456;
    ColorChooserRequest seen{};
    // The request is copied before the sink edits it, so seen holds what the caller passed in,
    // while the edit to entry 0 has to travel back to custom.
    SinkScope scope([&](ColorChooserRequest& r, COLORREF* chosen) {
        seen = r;
        r.customColors[0] = 0x00ABCDEF;
        *chosen = 0x00FF0080;
        return true;
    });
    CHOOSECOLORA cc = Request(custom, 0x00010203, CC_RGBINIT | CC_FULLOPEN);
    EXPECT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(seen.initial, 0x00010203u);
    EXPECT_EQ(seen.flags, CC_RGBINIT | CC_FULLOPEN);
    EXPECT_EQ(seen.customColors[3], 0x123456u);
    EXPECT_EQ(cc.rgbResult, 0x00FF0080u);
    EXPECT_EQ(custom[0], 0x00ABCDEFu);
    EXPECT_EQ(custom[3], 0x123456u);
}

TEST(ColorChooser, CancelLeavesEverythingAsItWas)
{
    COLORREF custom[kCustomColorCount] = {};
    SinkScope scope([](ColorChooserRequest& r, COLORREF* chosen) {
        // The sink writes a custom colour and a chosen colour before refusing, so the test shows
        // that neither reaches the caller when the answer is false.
        r.customColors[1] = 0x777777;
        *chosen = 0x00FFFFFF;
        return false;
    });
    CHOOSECOLORA cc = Request(custom, 0x00000042, CC_RGBINIT);
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, 0x00000042u);
    EXPECT_EQ(custom[1], 0u);
}

TEST(ColorChooser, WithoutRgbInitTheDialogOpensOnBlack)
{
    COLORREF custom[kCustomColorCount] = {};
    // Starts at 1 so that the final 0 can only come from the sink having run. The request carries
    // 0x00404040, which has to be ignored without CC_RGBINIT.
    COLORREF initial = 1;
    SinkScope scope([&](ColorChooserRequest& r, COLORREF*) {
        initial = r.initial;
        return false;
    });
    CHOOSECOLORA cc = Request(custom, 0x00404040, 0);
    ChooseColorA(&cc);
    EXPECT_EQ(initial, 0u);
}

TEST(ColorChooser, BadStructuresAndNoSinkDoNotOpen)
{
    COLORREF custom[kCustomColorCount] = {};
    bool asked = false;
    {
        // The assignment also yields true, so this sink would confirm if it were asked; the FALSE
        // results below therefore come from the checks made ahead of it.
        SinkScope scope([&](ColorChooserRequest&, COLORREF*) { return asked = true; });
        CHOOSECOLORA wrongSize = Request(custom, 0, 0);
        wrongSize.lStructSize = 36;
        EXPECT_FALSE(ChooseColorA(&wrongSize));
        EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
        CHOOSECOLORA noTable = Request(nullptr, 0, 0);
        EXPECT_FALSE(ChooseColorA(&noTable));
        EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
        EXPECT_FALSE(ChooseColorA(nullptr));
        EXPECT_FALSE(asked);
    }
    // The inner scope has already restored the earlier sink, so an empty one is installed
    // explicitly to test the case with nobody to answer.
    SinkScope none(nullptr);
    CHOOSECOLORA cc = Request(custom, 0, 0);
    EXPECT_FALSE(ChooseColorA(&cc));
}

}  // namespace
