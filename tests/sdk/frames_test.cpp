// The frame call: the same bytes as a filter graph, whatever the caller's
// layout, across size changes, and with the history restarted on reset.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/parallel/pool.h"
#include "sdk_fixture.h"

using namespace kaleidos;
using sdk_test::Picture;

namespace {

// Frame i is the pattern numbered i, so the position in the clip alone decides which picture is
// drawn.
std::vector<Picture> Clip(int32_t w, int32_t h, int frames)
{
    std::vector<Picture> clip;
    for (int i = 0; i < frames; ++i) clip.push_back(sdk_test::Pattern(w, h, i));
    return clip;
}

// Every visible byte equal; the padding at the end of each row is not part of the picture.
void ExpectSamePictures(const Picture& a, const Picture& b, const std::string& what)
{
    // The sizes come first because the row comparison reads a.width * 3 bytes from both pictures.
    // A failed ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    for (int32_t y = 0; y < a.height; ++y)
        ASSERT_EQ(std::memcmp(a.At(0, y), b.At(0, y), static_cast<size_t>(a.width) * 3), 0) << what << ", row " << y;
}

}  // namespace

// Runs each effect once through a filter graph and once through the frame call, and expects equal
// bytes. This also needs two new instances with the same settings to give the same output,
// including effects that draw at random.
TEST(FrameCall, EqualsTheGraphRunForEveryEffect)
{
    // 37 columns: rows with padding, which the frame call must convert.
    for (int32_t width : {64, 37}) {
        // 37 pixels take 111 bytes, one short of a multiple of four, while 64 take 192 and need no
        // padding.
        const std::vector<Picture> clip = Clip(width, 30, 12);
        for (const EffectInfo& info : effects()) {
            Effect called(info.name);
            Effect graphed(info.name);
            for (Effect* e : {&called, &graphed}) {
                // The area stops short of every edge of the 30-row frame, so for effects limited
                // to it the untouched border is compared too.
                e->setArea(5, 4, width - 6, 25);
                e->set("EffectAreaEnabled", info.name == "dizzy" ? 0 : 1);
                // Drops on every frame rather than showers that start on their own time.
                if (info.name == "rain") e->set("RandomRain", 0);
            }
            const std::vector<Picture> byGraph = sdk_test::RunGraph(graphed, clip);
            const std::vector<Picture> byCall = sdk_test::RunCalls(called, clip);
            // Must stop the test here, since byGraph is indexed by clip position below.
            ASSERT_EQ(byGraph.size(), clip.size()) << info.name;
            bool changed = false;
            for (size_t i = 0; i < clip.size(); ++i) {
                ExpectSamePictures(byCall[i], byGraph[i], info.name + " frame " + std::to_string(i));
                // Two paths that merely copied their input would also agree, so at least one frame
                // must differ from its source.
                changed = changed || byCall[i].bytes != clip[i].bytes;
            }
            EXPECT_TRUE(changed) << info.name << " left every frame as it was";
        }
    }
}

TEST(FrameCall, SameBytesWhateverTheThreadCap)
{
    // An odd size, so bands end on odd rows and rows carry padding.
    const std::vector<Picture> clip = Clip(203, 117, 4);
    for (const EffectInfo& info : effects()) {
        std::vector<std::vector<Picture>> runs;
        for (int cap : {1, 3, 0}) {
            // The cap applies to the whole process rather than to one effect, so it is set before
            // the run and put back to 0 after the loop.
            setMaxThreads(cap);
            Effect e(info.name);
            if (info.name == "rain") e.set("RandomRain", 0);
            runs.push_back(sdk_test::RunCalls(e, clip));
        }
        setMaxThreads(0);
        // Every run is held against the first, which used a single thread.
        for (size_t run = 1; run < runs.size(); ++run)
            for (size_t i = 0; i < clip.size(); ++i)
                ExpectSamePictures(runs[run][i], runs[0][i], info.name + " frame " + std::to_string(i));
    }
    // Skipped where fewer than three threads are available, since a cap of 3 need not be reported
    // back there.
    if (MaxThreads() >= 3) {
        setMaxThreads(3);
        EXPECT_EQ(MaxThreads(), 3);
        setMaxThreads(0);
    }
    EXPECT_THROW(setMaxThreads(-1), Error);
}

namespace {

// One way a caller may lay out a frame in memory. The stride is the pixel bytes of a row plus
// extra.
struct Layout {
    PixelFormat format;
    ptrdiff_t extra;  // bytes of padding after each row
    // The top row of the picture is then stored last.
    bool bottomUp;
    // The output is written over the input buffer.
    bool inPlace;
};

// Any format not named here counts as four bytes, so a new one of another size needs its own case.
int Bpp(PixelFormat f) { return f == PixelFormat::BGR24 ? 3 : f == PixelFormat::Gray8 ? 1 : 4; }

// The picture `p` stored in `layout`; 32-bit pixels get a fourth byte of their own.
std::vector<uint8_t> Store(const Picture& p, const Layout& layout, ptrdiff_t stride)
{
    // The stride is in bytes. Padding keeps the 0xEE fill, which differs from the 0x55 the layout
    // test puts in its output buffer, so padding copied across would show.
    std::vector<uint8_t> out(static_cast<size_t>(stride * p.height), 0xEE);
    for (int32_t y = 0; y < p.height; ++y) {
        // With 21 rows stored bottom-up, picture row 0 lands at 20 * stride and row 20 at offset
        // 0.
        uint8_t* row = out.data() + (layout.bottomUp ? p.height - 1 - y : y) * stride;
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* bgr = p.At(x, y);
            uint8_t* px = row + x * Bpp(layout.format);
            switch (layout.format) {
                case PixelFormat::BGR24: std::memcpy(px, bgr, 3); break;
                case PixelFormat::Gray8: px[0] = bgr[1]; break;
                case PixelFormat::RGBA32:
                    // The fourth byte depends on the position alone and wraps at 256: x = 36, y =
                    // 20 gives 272, stored as 16. Input and expected output stored by this
                    // function therefore carry the same fourth bytes.
                    px[0] = bgr[2], px[1] = bgr[1], px[2] = bgr[0], px[3] = static_cast<uint8_t>(x * 7 + y);
                    break;
                default:
                    px[0] = bgr[0], px[1] = bgr[1], px[2] = bgr[2], px[3] = static_cast<uint8_t>(x * 7 + y);
                    break;
            }
        }
    }
    return out;
}

}  // namespace

// The expected picture comes from one run in the module's own layout. It is then stored in each
// tested layout and compared with what the call wrote there.
TEST(FrameCall, EveryLayoutGivesThePictureOfTheModulesOwn)
{
    const int32_t w = 37, h = 21;
    const Picture input = sdk_test::Pattern(w, h, 3);
    Effect reference("glasstile");
    const Picture expected = sdk_test::RunCalls(reference, {input})[0];

    const std::vector<Layout> layouts = {
        {PixelFormat::BGR24, 0, true, false},   {PixelFormat::BGR24, 0, false, false},
        {PixelFormat::BGR24, 13, true, false},  {PixelFormat::BGR24, 1, false, true},
        {PixelFormat::BGR24, 0, true, true},    {PixelFormat::BGRx32, 0, true, false},
        {PixelFormat::BGRA32, 8, false, false}, {PixelFormat::BGRA32, 0, false, true},
        {PixelFormat::RGBA32, 0, true, false},  {PixelFormat::RGBA32, 4, false, true},
    };
    for (const Layout& layout : layouts) {
        const std::string what = "format " + std::to_string(static_cast<int>(layout.format)) + " extra " +
                                 std::to_string(layout.extra) + (layout.bottomUp ? " bottom-up" : " top-down") +
                                 (layout.inPlace ? " in place" : "");
        // For 37 pixels, BGR24 with 13 extra bytes gives 124, and BGRA32 with 8 gives 156.
        const ptrdiff_t stride = w * Bpp(layout.format) + layout.extra;
        std::vector<uint8_t> in = Store(input, layout, stride);
        // Kept to show afterwards that a call with a separate output leaves its input alone,
        // padding included.
        const std::vector<uint8_t> original = in;
        std::vector<uint8_t> separate(in.size(), 0x55);
        uint8_t* outData = layout.inPlace ? in.data() : separate.data();
        Effect e("glasstile");
        e.process({in.data(), w, h, stride, layout.format, layout.bottomUp},
                  {outData, w, h, stride, layout.format, layout.bottomUp});
        const std::vector<uint8_t> want = Store(expected, layout, stride);
        for (int32_t y = 0; y < h; ++y) {
            const ptrdiff_t row = (layout.bottomUp ? h - 1 - y : y) * stride;
            // Colour from the effect, the fourth byte from the input, padding untouched.
            ASSERT_EQ(std::memcmp(outData + row, want.data() + row, static_cast<size_t>(w * Bpp(layout.format))), 0)
                << what << ", row " << y;
            // In place, the padding still holds the fill from Store rather than 0x55, so this
            // check covers separate buffers only.
            if (!layout.inPlace) {
                for (ptrdiff_t b = w * Bpp(layout.format); b < stride; ++b) {
                    ASSERT_EQ(outData[row + b], 0x55) << what;
                }
            }
        }
        if (!layout.inPlace) {
            EXPECT_EQ(in, original) << what << ": the input was written";
        }
    }
}

TEST(FrameCall, GrayFramesPassThroughUnchanged)
{
    const int32_t w = 40, h = 9;
    for (bool bottomUp : {true, false}) {
        std::vector<uint8_t> in(static_cast<size_t>(w * h));
        // The values wrap at 256, giving neighbouring pixels different grays, so a shifted or
        // flipped copy would not match.
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37);
        std::vector<uint8_t> out(in.size(), 0);
        Effect e("lens");
        e.set("Refraction", 160);
        e.process({in.data(), w, h, w, PixelFormat::Gray8, bottomUp}, {out.data(), w, h, w, PixelFormat::Gray8, bottomUp});
        EXPECT_EQ(out, in);
    }
}

// Dizzy is used because its output depends on earlier frames: a trail kept across the size change
// would make the result differ from that of a new instance.
TEST(FrameCall, ANewSizeReconnectsAndStartsAfresh)
{
    Effect moving("dizzy");
    const std::vector<Picture> big = Clip(48, 32, 3);
    const std::vector<Picture> small = Clip(20, 16, 3);
    sdk_test::RunCalls(moving, big);
    EXPECT_EQ(moving.frameWidth(), 48);
    // There is no reset in between; the new size alone has to clear the history.
    const std::vector<Picture> afterChange = sdk_test::RunCalls(moving, small);
    EXPECT_EQ(moving.frameWidth(), 20);
    EXPECT_EQ(moving.frameHeight(), 16);

    Effect fresh("dizzy");
    const std::vector<Picture> expected = sdk_test::RunCalls(fresh, small);
    for (size_t i = 0; i < small.size(); ++i) ExpectSamePictures(afterChange[i], expected[i], "frame " + std::to_string(i));
    // And back: the first frame again has no trail behind it.
    const Picture back = sdk_test::RunCalls(moving, {big[0]})[0];
    Effect freshBig("dizzy");
    ExpectSamePictures(back, sdk_test::RunCalls(freshBig, {big[0]})[0], "back to 48x32");
}

TEST(FrameCall, ResetRestartsDizzysTrail)
{
    const std::vector<Picture> clip = Clip(32, 24, 4);
    Effect e("dizzy");
    const std::vector<Picture> first = sdk_test::RunCalls(e, clip);
    // Without a reset the trail of the earlier frames shows in the next one.
    const Picture carried = sdk_test::RunCalls(e, {clip[0]})[0];
    // Shows that there is a trail to clear. Without this, the comparison after the reset would
    // pass even for an effect with no history.
    EXPECT_NE(carried.bytes, first[0].bytes);
    e.reset();
    const std::vector<Picture> again = sdk_test::RunCalls(e, clip);
    for (size_t i = 0; i < clip.size(); ++i) ExpectSamePictures(again[i], first[i], "frame " + std::to_string(i));
}

TEST(FrameCall, BadFramesAreErrors)
{
    Effect e("aging");
    // Much larger than the 8 x 8 frames used below, so a wrong stride or format in a case still
    // describes memory inside the buffers.
    std::vector<uint8_t> a(64 * 64 * 4), b(64 * 64 * 4);
    struct Case {
        FrameView in;
        MutableFrameView out;
        // A piece of the message the error must contain, so a case cannot pass by failing for
        // another reason.
        const char* words;
    };
    // Each case breaks one rule: a stride of 20 is under the 24 bytes that 8 pixels need, and an
    // output starting 3 bytes into the input overlaps it. Only partial overlap is refused; the
    // same address for both is the in-place call.
    const Case cases[] = {
        {{nullptr, 8, 8, 24, PixelFormat::BGR24, true}, {b.data(), 8, 8, 24, PixelFormat::BGR24, true}, "no memory"},
        {{a.data(), 8, 8, 20, PixelFormat::BGR24, true}, {b.data(), 8, 8, 24, PixelFormat::BGR24, true}, "stride"},
        {{a.data(), 8, 8, 24, PixelFormat::BGR24, true}, {b.data(), 8, 7, 24, PixelFormat::BGR24, true}, "differs"},
        {{a.data(), 8, 8, 32, PixelFormat::BGRA32, true}, {b.data(), 8, 8, 24, PixelFormat::BGR24, true}, "differs"},
        {{a.data(), 0, 8, 24, PixelFormat::BGR24, true}, {b.data(), 0, 8, 24, PixelFormat::BGR24, true}, "not a picture"},
        {{a.data(), 8, 8, 24, PixelFormat::BGR24, true}, {a.data() + 3, 8, 8, 24, PixelFormat::BGR24, true}, "share"},
        // Aging takes nothing smaller than 2x2.
        {{a.data(), 1, 1, 4, PixelFormat::BGR24, true}, {b.data(), 1, 1, 4, PixelFormat::BGR24, true}, "at least 2x2"},
    };
    for (const Case& c : cases) {
        try {
            e.process(c.in, c.out);
            // Records the failure and carries on, so the remaining cases still run. An exception
            // of any type other than Error is not caught here and fails the test.
            ADD_FAILURE() << "no error for " << c.words;
        } catch (const Error& err) {
            EXPECT_NE(std::string(err.what()).find(c.words), std::string::npos) << err.what();
        }
    }
    // The effect still works after them.
    e.process({a.data(), 8, 8, 24, PixelFormat::BGR24, true}, {b.data(), 8, 8, 24, PixelFormat::BGR24, true});
}
