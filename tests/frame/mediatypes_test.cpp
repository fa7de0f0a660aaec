/*
 * Checks the arithmetic and the rules for video types that need no filter or graph: row and frame
 * sizes, which subtypes and format blocks are admitted, and which palettes count as gray. The
 * tests are mainly tables whose rows start from a valid type and spoil one property, so a failing
 * row names the broken rule. Flags choose the subtypes a caller takes and the mode chooses the
 * format block, and a type has to satisfy both.
 */
#include "frame/mediatypes.h"

#include <gtest/gtest.h>

#include "video_fixtures.h"

// A row is rounded up to whole 4-byte units: 5 pixels of 24 bits are 15 bytes and take 16.
// FrameLayout uses the height without its sign, so -3 rows make 48 bytes.
TEST(Stride, PadsRowsToFourBytes)
{
    EXPECT_EQ(Stride(1, 24), 4);
    EXPECT_EQ(Stride(4, 24), 12);
    EXPECT_EQ(Stride(5, 24), 16);
    EXPECT_EQ(Stride(5, 8), 8);
    EXPECT_EQ(Stride(640, 24), 1920);
    LONG stride = 0, bytes = 0;
    ASSERT_TRUE(FrameLayout(5, -3, 24, &stride, &bytes));
    EXPECT_EQ(stride, 16);
    EXPECT_EQ(bytes, 48);
}

TEST(Stride, RefusesSizesThatDoNotFit)
{
    struct Case {
        LONG width, height, bits;
        bool fits;
    };
    // Both the stride and the frame must fit a LONG: 40000 x 40000 at 24 bits is 4,800,000,000
    // bytes, over 2,147,483,647. INT32_MIN is refused, as its magnitude has no LONG. The stride is
    // judged by itself, so a height of 0 does not rescue an oversized row, while a width of 0 fits
    // even with the largest height.
    const Case cases[] = {
        {0x7FFFFFFF, 1, 24, false},
        {40000, 40000, 24, false},
        {-4, 4, 24, false},
        {4, INT32_MIN, 24, false},
        // The largest stride times the largest height is far beyond 64 bits.
        {0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF, false},
        {0x7FFFFFFF, INT32_MIN, 0xFFFF, false},
        {1, 0x7FFFFFFF, 0xFFFF, false},
        {0, 0, 24, true},
        {0, 0x7FFFFFFF, 0xFFFF, true},
        {0x7FFFFFFF, 0, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        EXPECT_EQ(FrameLayout(c.width, c.height, c.bits, nullptr, nullptr), c.fits);
    }
}

struct TypeCase {
    const char* what;
    CMediaType mt;
    DWORD flags;
    int mode;
    HRESULT expected;
};

TEST(CheckVideoMediaType, SubtypeRules)
{
    auto withFormat = [](CMediaType mt, const GUID& f) {
        mt.SetFormatType(&f);
        return mt;
    };
    auto withMasks = [](const GUID& sub, WORD bits, DWORD r, DWORD g, DWORD b) {
        // The 12 extra bytes hold three DWORD masks right behind the header, in the order red,
        // green, blue, which is where BI_BITFIELDS keeps them.
        CMediaType mt = MakeVideoType(sub, 8, 8, bits, BI_BITFIELDS, 12);
        DWORD masks[3] = {r, g, b};
        std::memcpy(mt.pbFormat + sizeof(VIDEOINFOHEADER), masks, sizeof masks);
        return mt;
    };
    CMediaType vih2(&MEDIATYPE_Video);
    vih2.SetSubtype(&MEDIASUBTYPE_RGB24);
    vih2.SetFormatType(&FORMAT_VideoInfo2);
    auto* v2 = reinterpret_cast<VIDEOINFOHEADER2*>(vih2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
    v2->bmiHeader.biSize = 40;
    v2->bmiHeader.biWidth = 8;
    v2->bmiHeader.biHeight = 8;
    v2->bmiHeader.biBitCount = 24;
    CMediaType shortBlock = MakeRgb24(8, 8);
    // One byte less than the 88 of a VIDEOINFOHEADER. A block too short to read has its own error
    // code, apart from the one for a readable but unwanted type.
    shortBlock.cbFormat = 87;
    CMediaType audio = MakeRgb24(8, 8);
    audio.SetType(&MEDIATYPE_Audio);

    // Plain BI_RGB at 16 bits means 555, so RGB555 passes without masks while RGB565 needs them.
    // YUY2 shares color between two pixels across and YV12 also between two rows, hence the odd
    // sizes refused; IYU2 shares none and passes at 7x7. A 30000 x 30000 frame is 2,700,000,000
    // bytes, too many for a LONG.
    const TypeCase cases[] = {
        {"rgb24", MakeRgb24(7, 5), VCHK_RGB24, VCHK_FORMAT_VIH, S_OK},
        {"rgb24 bitfields", MakeVideoType(MEDIASUBTYPE_RGB24, 8, 8, 24, BI_BITFIELDS), VCHK_RGB24, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb24 wrong bits", MakeVideoType(MEDIASUBTYPE_RGB24, 8, 8, 32), VCHK_RGB24, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb24 flag missing", MakeRgb24(8, 8), VCHK_RGB32, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"no flags", MakeRgb24(8, 8), 0x2000, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"not video", audio, VCHK_RGB24, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"short block", shortBlock, VCHK_RGB24, 0, VFW_E_INVALID_MEDIA_TYPE},
        {"vih2 in vih mode", vih2, VCHK_RGB24, VCHK_FORMAT_VIH, VFW_E_TYPE_NOT_ACCEPTED},
        {"vih2 in vih2 mode", vih2, VCHK_RGB24, VCHK_FORMAT_VIH2, S_OK},
        {"vih2 in any mode", vih2, VCHK_RGB24, VCHK_FORMAT_ANY, S_OK},
        {"vih in vih2 mode", MakeRgb24(8, 8), VCHK_RGB24, VCHK_FORMAT_VIH2, VFW_E_TYPE_NOT_ACCEPTED},
        {"other format", withFormat(MakeRgb24(8, 8), FORMAT_None), VCHK_RGB24, VCHK_FORMAT_ANY, VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb32", MakeVideoType(MEDIASUBTYPE_RGB32, 8, 8, 32), VCHK_RGB32, 0, S_OK},
        {"argb32 masks", withMasks(MEDIASUBTYPE_ARGB32, 32, 0xFF0000, 0xFF00, 0xFF), VCHK_RGB32, 0, S_OK},
        {"rgb32 bad masks", withMasks(MEDIASUBTYPE_RGB32, 32, 0xFF, 0xFF00, 0xFF0000), VCHK_RGB32, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb565", withMasks(MEDIASUBTYPE_RGB565, 16, 0xF800, 0x07E0, 0x001F), VCHK_RGB565, 0, S_OK},
        {"rgb565 as BI_RGB", MakeVideoType(MEDIASUBTYPE_RGB565, 8, 8, 16), VCHK_RGB565, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"rgb555", MakeVideoType(MEDIASUBTYPE_RGB555, 8, 8, 16), VCHK_RGB555, 0, S_OK},
        {"argb1555 masks", withMasks(MEDIASUBTYPE_ARGB1555, 16, 0x7C00, 0x03E0, 0x001F), VCHK_RGB555, 0, S_OK},
        {"yuy2 even", MakeVideoType(MEDIASUBTYPE_YUY2, 8, 8, 16), VCHK_YUY2, 0, S_OK},
        {"yuy2 odd", MakeVideoType(MEDIASUBTYPE_YUY2, 7, 8, 16), VCHK_YUY2, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"uyvy", MakeVideoType(MEDIASUBTYPE_UYVY, 8, 8, 16), VCHK_UYVY, 0, S_OK},
        {"yuyv", MakeVideoType(MEDIASUBTYPE_YUYV, 8, 8, 16), VCHK_YUYV, 0, S_OK},
        {"yv12", MakeVideoType(MEDIASUBTYPE_YV12, 8, 8, 12), VCHK_YV12, 0, S_OK},
        {"yv12 odd height", MakeVideoType(MEDIASUBTYPE_YV12, 8, 7, 12), VCHK_YV12, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"iyu2", MakeVideoType(MEDIASUBTYPE_IYU2, 7, 7, 24), VCHK_IYU2, 0, S_OK},
        {"qgry16", MakeVideoType(MEDIASUBTYPE_QGRY, 8, 8, 16), VCHK_QGRY16, 0, S_OK},
        {"qgry12 with 16 flag", MakeVideoType(MEDIASUBTYPE_QGRY, 8, 8, 12), VCHK_QGRY16, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"qgry12", MakeVideoType(MEDIASUBTYPE_QGRY, 8, 8, 12), VCHK_QGRY12, 0, S_OK},
        {"huge width", MakeRgb24(0x7FFFFFF0, 2), VCHK_RGB24, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"huge frame", MakeRgb24(30000, 30000), VCHK_RGB24, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"negative width", MakeRgb24(-8, 8), VCHK_RGB24, 0, VFW_E_TYPE_NOT_ACCEPTED},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckVideoMediaType(&c.mt, c.flags, c.mode), c.expected) << c.what;
}

TEST(CheckVideoMediaType, FourCCSubtypesFollowTheBase)
{
    // The first field holds the four characters in little-endian order: 0x59 Y, 0x55 U, 0x59 Y,
    // 0x32 2.
    EXPECT_EQ(MEDIASUBTYPE_YUY2.Data1, 0x32595559u);
    EXPECT_EQ(GuidToString(MEDIASUBTYPE_YUY2), "{32595559-0000-0010-8000-00AA00389B71}");
}

TEST(GrayPalette, RampRules)
{
    struct Case {
        const char* what;
        CMediaType mt;
        bool gray;
    };
    CMediaType off128 = MakeGray8(4, 4, 256, 0);
    Palette(off128)[128] = RGBQUAD{130, 130, 131, 0};
    // In a palette of 256, entry i may be off its level i by 2, so 130 passes at entry 128 and 131
    // does not.
    CMediaType within2 = MakeGray8(4, 4, 256, 0);
    Palette(within2)[128] = RGBQUAD{130, 130, 130, 0};
    CMediaType beyond2 = MakeGray8(4, 4, 256, 0);
    Palette(beyond2)[128] = RGBQUAD{131, 131, 131, 0};
    CMediaType sixteen = MakeGray8(4, 4, 16, 16);
    for (int i = 0; i < 16; ++i) {
        // With 16 entries the step is 255 / 15 = 17. The offsets sit at the limit of 2, and their
        // signs keep the ends within a byte: entry 0 is 2 and entry 15 is 253.
        const BYTE v = static_cast<BYTE>(i * 17 + (i % 2 ? -2 : 2));
        Palette(sixteen)[i] = RGBQUAD{v, v, v, 0};
    }
    CMediaType truncated = MakeGray8(4, 4, 100, 0);  // declares 256 entries, holds 100
    // A single entry gives no step to measure against, so a gray of 77 passes.
    CMediaType single = MakeGray8(4, 4, 1, 1);
    Palette(single)[0] = RGBQUAD{77, 77, 77, 0};
    const Case cases[] = {
        {"256 ramp", MakeGray8(4, 4, 256, 0), true},
        {"entry 128 not gray", off128, false},
        {"entry 128 within 2", within2, true},
        {"entry 128 off by 3", beyond2, false},
        {"16 entries i*17 +-2", sixteen, true},
        {"palette past the block", truncated, false},
        {"one gray entry", single, true},
        {"24-bit has no palette", MakeRgb24(4, 4), false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasGrayPalette(&c.mt), c.gray) << c.what;

    EXPECT_FALSE(IsGrayRampPalette(nullptr, 4));
    RGBQUAD one{0, 0, 0, 0};
    // A count of zero is refused but -1 is not, so a guard against counts of zero or less would
    // break the next check.
    EXPECT_FALSE(IsGrayRampPalette(&one, 0));
    EXPECT_TRUE(IsGrayRampPalette(&one, -1));
}
