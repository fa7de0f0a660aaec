// The Kaleidos elements in GstHarness: the host library's bytes, controlled
// properties, caps, history restarts and settings.
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gstreamer/harness.h"

namespace kaleidos_gst_test {
namespace {

using kaleidos::PixelFormat;

// A property as gst-launch would set it, and the same setting as the host
// library takes it.
struct Setting {
    const char* property;
    const char* text;
    const char* param;
    // The integer the host library takes for the same setting. "luminance" goes in as 16 and
    // "false" as 0, while the text "0x2040ff" pairs with packColor(0x20, 0x40, 0xff).
    int32_t stored;
};

// One effect with its settings, applied in list order. An empty list runs the effect on its
// defaults.
struct MatchCase {
    const char* effect;
    std::vector<Setting> settings;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for every caller.
const std::vector<MatchCase>& MatchCases()
{
    static const std::vector<MatchCase> cases = {
        {"aging",
         {{"movie-colors", "luminance", "MovieColors", 16},
          {"maximum-scratches", "20", "MaximumScratches", 20},
          {"random-pits", "false", "RandomPits", 0},
          {"always-add-pits", "true", "AlwaysAddPits", 1},
          {"random-pits-density", "false", "RandomPitsDensity", 0},
          {"pits-density", "3", "PitsDensity", 3},
          {"pits-color-type", "custom", "PitsColorType", 4},
          {"pits-color", "0x2040ff", "PitsColor", kaleidos::packColor(0x20, 0x40, 0xff)}}},
        {"bumpmap", {{"light-angle", "45", "LightAngle", 45}, {"depth", "8", "Depth", 8}, {"ambient", "30", "Ambient", 30}}},
        {"dizzy", {{"zoom-level", "40", "ZoomLevel", 40}, {"rotation-speed", "60", "RotationSpeed", 60}}},
        {"glasstile",
         {{"tile-width", "4", "TileWidth", 4}, {"tile-height", "3", "TileHeight", 3}, {"refraction", "5", "Refraction", 5}}},
        {"lens", {{"refraction", "40", "Refraction", 40}, {"keep-original-surroundings", "false", "KeepOriginalSurroundings", 0}}},
        // The area's edges come before the frame size is known, right before left.
        {"lens",
         {{"effect-area-enabled", "true", "EffectAreaEnabled", 1},
          {"right", "17", "Right", 17},
          {"bottom", "12", "Bottom", 12},
          {"left", "3", "Left", 3},
          {"top", "2", "Top", 2}}},
        {"maze", {{"divisions", "5", "Divisions", 5}, {"center-break", "false", "CenterBreak", 0}}},
        {"rain", {{"density", "30", "Density", 30}, {"random-rain", "false", "RandomRain", 0}, {"wave-speed", "4", "WaveSpeed", 4}}},
        {"rain", {}},
        {"aging", {}},
    };
    return cases;
}

// The bare name, such as "lens", opens the host effect, and the prefixed "kaleidoslens" the
// element, so one string in a case table serves both sides.
std::string Factory(const std::string& effect) { return "kaleidos" + effect; }

// Odd width: BGR rows of 21 pixels are 63 bytes, padded to 64 in GStreamer.
constexpr int32_t kWidth = 21;
// The effect area in MatchCases (left 3, top 2, right 17, bottom 12) has to fit inside 21x15. A
// smaller frame would bring clamping into a test that is about equal output.
constexpr int32_t kHeight = 15;

// Runs element and host effect side by side on the same frames, settings and times, and wants
// equal bytes. Both sides live for all six frames, so an effect that builds on earlier frames is
// compared in its history too, not just in its first picture.
TEST(GstElements, OutputIsTheHostLibrarysForTheSameFramesAndSettings)
{
    for (const MatchCase& c : MatchCases())
        for (PixelFormat format : {PixelFormat::BGR24, PixelFormat::BGRx32}) {
            SCOPED_TRACE(std::string(c.effect) + " " + GstFormatName(format) + " with " +
                         std::to_string(c.settings.size()) + " settings");
            Harness h(Factory(c.effect));
            kaleidos::Effect reference(c.effect);
            for (const Setting& s : c.settings) {
                h.Set(s.property, s.text);
                reference.set(s.param, s.stored);
            }
            // Caps follow the settings on purpose: properties must survive being set while the
            // frame size is still unknown.
            h.SetCaps(CapsFor(GstFormatName(format), kWidth, kHeight));
            for (uint32_t i = 0; i < 6; ++i) {
                // Seeds run 0, 1, 2, 0, 1, 2, so the second half repeats the pictures of the first
                // with a different past behind them.
                const Picture in = Pattern(kWidth, kHeight, format, i % 3);
                const GstClockTime pts = i * kFrameDuration;
                ASSERT_EQ(h.Push(in, pts), GST_FLOW_OK);
                // Called once for each pushed frame and in the same order. A skipped or extra call
                // would leave the reference with another history than the element.
                const Picture expected = Reference(reference, in, pts);
                ASSERT_EQ(h.Pull(), expected) << "frame " << i;
                // Equal output would prove little if the settings did nothing. Since the element
                // has just matched `expected`, this shows that both sides altered the picture.
                // Cases on defaults make no such promise.
                if (i == 0 && !c.settings.empty()) {
                    EXPECT_NE(expected, in) << "the settings should change the picture";
                }
            }
            EXPECT_EQ(h.TakeError(), "");
        }
}

// Animates "refraction" through a GStreamer controller and checks that each frame is rendered with
// the value for its own timestamp. The ramp is 10 at frame 0 and 100 at frame 9, which is 10 more
// per frame.
TEST(GstElements, ControllerRampMovesTheRefractionFrameByFrame)
{
    Harness h(Factory("lens"));
    GstControlSource* source = gst_interpolation_control_source_new();
    // Linear mode fills in the frames between the two points; without it, frames 1 to 8 would not
    // get the intermediate values.
    g_object_set(source, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    auto* values = GST_TIMED_VALUE_CONTROL_SOURCE(source);
    gst_timed_value_control_source_set(values, 0, 10.0);
    gst_timed_value_control_source_set(values, 9 * kFrameDuration, 100.0);
    // An absolute binding takes the control values as property values. The ordinary direct binding
    // would read them as a 0 to 1 share of the property's range, where 10 and 100 make no sense.
    ASSERT_TRUE(gst_object_add_control_binding(
        GST_OBJECT(h.Element()), gst_direct_control_binding_new_absolute(GST_OBJECT(h.Element()), "refraction", source)));
    // The binding holds its own reference to the source, so the one from the constructor is given
    // back here.
    gst_object_unref(source);

    h.SetCaps(CapsFor("BGR", kWidth, kHeight));
    kaleidos::Effect reference("lens");
    // One picture serves all ten frames, so a difference between two outputs comes from the
    // refraction and not from the input.
    const Picture in = Pattern(kWidth, kHeight, PixelFormat::BGR24, 7);
    int previous = 0;
    Picture previousOut;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GstClockTime pts = GstClockTime(i) * kFrameDuration;
        ASSERT_EQ(h.Push(in, pts), GST_FLOW_OK);
        const Picture out = h.Pull();
        // Read after the push, when the controller has applied the value for this timestamp. The
        // reference gets this integer, not the computed 10 + 10 * i, so rounding in the
        // interpolation cannot cause a mismatch.
        const int refraction = h.GetInt("refraction");
        EXPECT_NEAR(refraction, 10 + 10 * i, 1);
        EXPECT_GT(refraction, previous);
        reference.set("Refraction", refraction);
        EXPECT_EQ(out, Reference(reference, in, pts));
        // At frame 0 this compares with a default Picture of size 0x0 and passes trivially; from
        // frame 1 on it shows that the ramp is visible.
        EXPECT_NE(out, previousOut);
        previous = refraction;
        previousOut = out;
    }
    EXPECT_EQ(previous, 100);
}

struct CapsCase {
    const char* effect;
    const char* format;
    int32_t width;
    int32_t height;
    bool accepted;
    const char* reason;  // what the refusal must say, or empty
};

// Pushes one frame per case, because refused caps come to light in the flow return of the push and
// not in SetCaps, which returns nothing.
TEST(GstElements, CapsAreBgrBgrxAndGrayAtAnySizeTheEffectAccepts)
{
    // The small sizes sit on either side of each effect's limit: rain takes 8x8 but neither 7x8
    // nor 8x4, aging takes 2x2 but not 1x9, and maze and dizzy go down to 1x1.
    const CapsCase cases[] = {
        {"lens", "BGR", kWidth, kHeight, true, ""},
        {"lens", "BGRx", kWidth, kHeight, true, ""},
        {"lens", "GRAY8", kWidth, kHeight, true, ""},
        {"dizzy", "GRAY8", 1, 1, true, ""},
        {"lens", "RGB", kWidth, kHeight, false, ""},
        {"lens", "BGRA", kWidth, kHeight, false, ""},
        {"lens", "I420", 16, 16, false, ""},
        {"rain", "BGR", 8, 8, true, ""},
        {"rain", "BGR", 7, 8, false, ""},
        {"rain", "BGRx", 8, 4, false, ""},
        {"aging", "BGR", 2, 2, true, ""},
        {"aging", "BGR", 1, 9, false, ""},
        {"maze", "BGR", 1, 1, true, ""},
    };
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.format + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        Harness h(Factory(c.effect));
        h.SetCaps(CapsFor(c.format, c.width, c.height));
        // Formats to be refused also end up as BGRx32 here. Their picture need not fit the caps:
        // RGB at width 21 has 64-byte rows against 84 in the picture, and Push then leaves the
        // pixels out.
        const PixelFormat format = std::string(c.format) == "GRAY8" ? PixelFormat::Gray8
                                   : std::string(c.format) == "BGR" ? PixelFormat::BGR24
                                                                    : PixelFormat::BGRx32;
        const Picture in = Pattern(c.width, c.height, format, 3);
        const GstFlowReturn flow = h.Push(in, 0);
        if (!c.accepted) {
            EXPECT_EQ(flow, GST_FLOW_NOT_NEGOTIATED);
            const std::string error = h.TakeError();
            if (*c.reason) {
                EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            }
            continue;
        }
        ASSERT_EQ(flow, GST_FLOW_OK);
        const Picture out = h.Pull();
        if (format == PixelFormat::Gray8) {
            EXPECT_EQ(out, in) << "gray frames pass through";
        }
        EXPECT_EQ(h.TakeError(), "");
    }
}

// With start and time equal, stream time is the same as the buffer's timestamp. The event takes a
// copy of the segment, so the local may go out of scope.
GstEvent* SegmentEvent(GstClockTime start)
{
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = start;
    segment.time = start;
    return gst_event_new_segment(&segment);
}

// Plays three frames, interrupts the stream in one of several ways, and plays the same three
// again. After a real break the second round must equal the first, which it can do only if the
// trail was cleared.
TEST(GstElements, SeeksAndRestartsStartDizzysTrailAfresh)
{
    enum class Break { None, FlushingSeek, SegmentSeek, Restart };
    const struct {
        const char* name;
        Break what;
    } cases[] = {{"no seek", Break::None},
                 {"flushing seek", Break::FlushingSeek},
                 {"segment seek", Break::SegmentSeek},
                 {"stop and start", Break::Restart}};
    const Picture frames[] = {Pattern(kWidth, kHeight, PixelFormat::BGR24, 1),
                              Pattern(kWidth, kHeight, PixelFormat::BGR24, 2),
                              Pattern(kWidth, kHeight, PixelFormat::BGR24, 3)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(Factory("dizzy"));
        const std::string caps = CapsFor("BGR", kWidth, kHeight);
        h.SetCaps(caps);
        std::vector<Picture> first;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(h.Push(frames[i], GstClockTime(i) * kFrameDuration), GST_FLOW_OK);
            first.push_back(h.Pull());
        }
        // Makes sure dizzy is doing something by the third frame before its outputs are used as
        // the yardstick.
        ASSERT_NE(first[2], Pattern(kWidth, kHeight, PixelFormat::BGR24, 3));
        // Without a break the stream simply goes on at frame 3, 120 ms.
        GstClockTime pts = 3 * kFrameDuration;
        switch (c.what) {
        case Break::None:
            break;
        case Break::FlushingSeek:
            h.PushEvent(gst_event_new_flush_start());
            h.PushEvent(gst_event_new_flush_stop(TRUE));
            // A flush discards the segment in force, so a new one has to arrive before the next
            // buffer.
            h.PushEvent(SegmentEvent(0));
            pts = 0;
            break;
        case Break::SegmentSeek:
            // No flush here: the new segment alone must reset the history. The frames now start at
            // 1 s, yet have to match those that started at 0.
            h.PushEvent(SegmentEvent(GST_SECOND));
            pts = GST_SECOND;
            break;
        case Break::Restart:
            ASSERT_EQ(gst_element_set_state(h.Element(), GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
            ASSERT_EQ(gst_element_set_state(h.Element(), GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
            // Going down to READY ends streaming, and the caps must be negotiated again before
            // frames can flow.
            h.SetCaps(caps);
            pts = 0;
            break;
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(h.Push(frames[i], pts + GstClockTime(i) * kFrameDuration), GST_FLOW_OK);
            const Picture again = h.Pull();
            // The control case. If the outputs repeated without any break, dizzy would have no
            // history and the equality in the other cases would mean nothing.
            if (c.what == Break::None) {
                EXPECT_NE(again, first[size_t(i)]) << "the trail carries on without a seek";
            } else {
                EXPECT_EQ(again, first[size_t(i)]) << "frame " << i << " after the restart";
            }
        }
    }
}

// A QoS event says frames before 10 s are late; only the effects without
// history may drop them, even with "qos" switched on.
TEST(GstElements, QosNeverDropsFramesOfEffectsWithHistory)
{
    const struct {
        const char* effect;
        bool kept;
    } cases[] = {{"dizzy", true}, {"rain", true}, {"aging", true}, {"bumpmap", true}, {"lens", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        Harness h(Factory(c.effect));
        h.Set("qos", "true");
        h.SetCaps(CapsFor("BGR", kWidth, kHeight));
        ASSERT_EQ(h.Push(Pattern(kWidth, kHeight, PixelFormat::BGR24, 1), 0), GST_FLOW_OK);
        h.Pull();
        // Sent from downstream, as a sink running 10 s behind would do. The next frame, at 40 ms,
        // is then far too late.
        ASSERT_TRUE(h.PushUpstream(gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 0.5, 10 * GST_SECOND, kFrameDuration)));
        ASSERT_EQ(h.Push(Pattern(kWidth, kHeight, PixelFormat::BGR24, 2), kFrameDuration), GST_FLOW_OK);
        // The count covers the first frame although it was already pulled, so 2 means the late
        // frame came out and 1 that it was dropped. The push returns GST_FLOW_OK either way.
        EXPECT_EQ(h.Received(), c.kept ? 2u : 1u);
    }
}

// A directory of its own for one test, removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the X's in place, hence the writable string. The path is stored only
        // on success, so after a failure the destructor has nothing to remove.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kaleidos-gst-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~TempDir()
    {
        // The overload with an error code reports failure through it, which suits a destructor
        // that must not throw.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path operator/(const char* name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

TEST(GstElements, SettingsFileImportsItsValuesAndABadOneIsAnError)
{
    TempDir dir;
    const std::string good = (dir / "lens.xml").string();
    {
        kaleidos::Effect exporter("lens");
        exporter.set("Refraction", 77);
        exporter.set("KeepOriginalSurroundings", 0);
        exporter.exportSettings(good);
    }
    Harness h(Factory("lens"));
    h.Set("settings-file", good.c_str());
    EXPECT_EQ(h.GetInt("refraction"), 77);
    // Starts as TRUE, the opposite of the expected value, so a read that wrote nothing would fail
    // the check.
    gboolean keep = TRUE;
    g_object_get(h.Element(), "keep-original-surroundings", &keep, nullptr);
    EXPECT_FALSE(keep);
    EXPECT_EQ(h.TakeError(), "");

    // A later property still wins over the file, as on a gst-launch line.
    h.Set("refraction", "30");
    // The file is read at the moment "settings-file" is set, so the order of the property calls
    // decides: 77 from the file, then 30.
    EXPECT_EQ(h.GetInt("refraction"), 30);

    const std::string bad = (dir / "broken.ini").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // element opens the file.
    std::ofstream(bad) << "<not a settings file\n";
    h.Set("settings-file", bad.c_str());
    const std::string error = h.TakeError();
    EXPECT_NE(error.find("broken.ini"), std::string::npos) << error;
}

// Stores 33 as the user's tile width, runs an element with 5, and reads the store again. The
// element must neither pick up the 33 nor write back its 5.
TEST(GstElements, TheUsersStoredSettingsStayAsTheyWere)
{
    {
        kaleidos::OpenOptions options;
        options.mode = kaleidos::SettingsMode::UserStored;
        kaleidos::Effect user("glasstile", options);
        user.set("TileWidth", 33);
        user.keepSettings();
    }
    {
        Harness h(Factory("glasstile"));
        EXPECT_EQ(h.GetInt("tile-width"), 20) << "the element starts from the defaults";
        h.Set("tile-width", "5");
        h.SetCaps(CapsFor("BGR", kWidth, kHeight));
        ASSERT_EQ(h.Push(Pattern(kWidth, kHeight, PixelFormat::BGR24, 1), 0), GST_FLOW_OK);
        h.Pull();
    }
    kaleidos::OpenOptions options;
    options.mode = kaleidos::SettingsMode::UserStored;
    // A new Effect, opened after the first one and the element are gone, so the 33 can come only
    // from the store.
    kaleidos::Effect user("glasstile", options);
    EXPECT_EQ(user.get("TileWidth"), 33);
}

// Sets values far beyond the frame while its size is unknown, then expects them cut down to it:
// 5000 becomes 21 across and 15 down.
TEST(GstElements, FrameBoundValuesAreClampedWhenTheCapsAreSet)
{
    Harness h(Factory("aging"));
    g_object_set(h.Element(), "right", 5000, "bottom", 5000, "scratch-height", 5000, nullptr);
    h.SetCaps(CapsFor("BGR", 21, 15));
    // No frame has come yet: the caps alone bound them to the frame.
    gint right = 0, bottom = 0, scratches = 0;
    g_object_get(h.Element(), "right", &right, "bottom", &bottom, "scratch-height", &scratches, nullptr);
    EXPECT_EQ(right, 21);
    EXPECT_EQ(bottom, 15);
    EXPECT_EQ(scratches, 15);
}

}  // namespace
}  // namespace kaleidos_gst_test

int main(int argc, char** argv)
{
    // Has to run before any element is made. Both init calls take the options they know out of
    // argv and leave the rest.
    gst_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
