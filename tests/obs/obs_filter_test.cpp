// The OBS filters' callbacks, called as libobs calls them, on synthetic
// frames in the formats sources deliver.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/obs/convert.h"
#include "plugins/obs/filter.h"

using namespace kaleidos;
using namespace kaleidos::obs;

namespace {

constexpr uint32_t kW = 37;  // odd, so packed rows need padding
constexpr uint32_t kH = 29;

// A filter made by its callbacks, with the defaults libobs would give it.
class ObsFilter {
public:
    // The order follows libobs: defaults first, then the caller's changes on top, then create with
    // the finished settings. There is no source behind the filter, so create gets null for it.
    explicit ObsFilter(const EffectInfo& e, void (*edit)(obs_data_t*) = nullptr) : m_info(FilterInfo(e))
    {
        m_settings = obs_data_create();
        m_info.get_defaults(m_settings);
        if (edit) edit(m_settings);
        m_data = m_info.create(m_settings, nullptr);
    }
    ~ObsFilter()
    {
        // The filter goes before its settings are released, in case it still uses them while it is
        // destroyed.
        if (m_data) m_info.destroy(m_data);
        obs_data_release(m_settings);
    }
    void* Data() const { return m_data; }
    const obs_source_info& Info() const { return m_info; }
    obs_source_frame* Filter(obs_source_frame* f) const { return m_info.filter_video(m_data, f); }

private:
    // A reference, so the object FilterInfo returns has to outlive the filter.
    const obs_source_info& m_info;
    obs_data_t* m_settings = nullptr;
    void* m_data = nullptr;
};

// A smooth picture of natural colours: luma rises slowly, chroma stays near
// grey, so every colour lies inside the RGB cube as in real video.
uint8_t Luma(uint32_t x, uint32_t y) { return uint8_t(60 + 2 * x + y); }
// Over a 36x28 frame luma runs from 60 to 157 and chroma stays between 120 and 131, so nothing
// wraps in the cast to a byte.
uint8_t Chroma(uint32_t x, uint32_t y, bool v) { return uint8_t((v ? 124 : 120) + (x + y) / 8); }

// A YUV frame of even size (so no chroma sample lies half outside).
struct YuvFrame {
    // Inside this struct these names hide the odd sizes of the same name above.
    static constexpr uint32_t kW = 36;
    static constexpr uint32_t kH = 28;
    obs_source_frame frame{};
    // Owns the pixels that frame.data points to. Adding a plane may move the inner vectors, but
    // their buffers stay where they are, so pointers set earlier remain good. A copy of the struct
    // would still point into the original.
    std::vector<std::vector<uint8_t>> planes;
    // The bytes of each row that hold picture, without the padding.
    std::vector<uint32_t> rowBytes;

    YuvFrame(video_format format, video_colorspace cs, bool full)
    {
        frame.format = format;
        frame.width = kW;
        frame.height = kH;
        frame.full_range = full;
        // The frame itself carries the colour space only as this matrix and these ranges.
        video_format_get_parameters_for_format(cs, full ? VIDEO_RANGE_FULL : VIDEO_RANGE_PARTIAL, format,
                                               frame.color_matrix, frame.color_range_min, frame.color_range_max);
        // Partial range squeezes 0 to 255 into 16 to 235: 60 becomes 67 and 157 becomes 150.
        auto limit = [full](uint8_t v) { return full ? v : uint8_t(16 + v * 219 / 255); };
        switch (format) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_I444: {
            // I420 halves the chroma planes in both directions; I444 keeps them at full size.
            const uint32_t sub = format == VIDEO_FORMAT_I420 ? 2 : 1;
            Plane(kW, kH, [&](uint32_t x, uint32_t y) { return limit(Luma(x, y)); });
            // The U plane comes first, then V.
            for (bool v : {false, true})
                Plane(kW / sub, kH / sub, [&](uint32_t x, uint32_t y) { return limit(Chroma(x * sub, y * sub, v)); });
            break;
        }
        case VIDEO_FORMAT_NV12:
            Plane(kW, kH, [&](uint32_t x, uint32_t y) { return limit(Luma(x, y)); });
            // U and V alternate in one plane: bytes 6 and 7 of a row are the U and V of the pixel
            // pair starting at column 6. Each chroma row stands for two picture rows.
            Plane(kW, kH / 2, [&](uint32_t x, uint32_t y) { return limit(Chroma(x & ~1u, y * 2, x & 1)); });
            break;
        default: {  // packed 4:2:2: YUYV, or UYVY with the chroma first
            const bool chromaFirst = format == VIDEO_FORMAT_UYVY;
            Plane(kW * 2, kH, [&](uint32_t b, uint32_t y) {
                // True for the odd bytes in YUYV and for the even bytes in UYVY.
                const bool chroma = (b % 2 == 0) == chromaFirst;
                // Each pixel has one luma and one chroma byte. The even pixel of a pair carries U
                // and the odd one V, both taken at the even column: in YUYV, byte 5 is U and byte
                // 7 is V, both for column 2.
                const uint32_t x = b / 2;
                return limit(chroma ? Chroma(x & ~1u, y, (b / 2) % 2 == 1) : Luma(x, y));
            });
        }
        }
    }

    // Adds the next plane and fills it by calling value(byte, row). Planes must be added in the
    // order the format expects, since the position decides the slot in frame.data.
    template <class Value>
    void Plane(uint32_t bytes, uint32_t rows, Value value)
    {
        // The stride is longer than the picture row, so code that takes one for the other reads
        // shifted rows.
        const uint32_t stride = bytes + 8;  // padded rows
        const size_t p = planes.size();
        planes.emplace_back(size_t(stride) * rows);
        rowBytes.push_back(bytes);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < bytes; ++x) planes[p][y * stride + x] = value(x, y);
        frame.data[p] = planes[p].data();
        frame.linesize[p] = stride;
    }
};

// Passed to ObsFilter as the edit, so it overrides the default before create sees the settings.
void DisableEffect(obs_data_t* s) { obs_data_set_bool(s, "Enabled", false); }

}  // namespace

// Sends the same frames through the filter and through an Effect used directly, and expects equal
// bytes.
TEST(ObsFilter, BgraFramesComeOutAsTheHostLibraryMakesThem)
{
    constexpr uint32_t stride = kW * 4 + 12;
    for (const EffectInfo& e : effects()) {
        SCOPED_TRACE(e.name);
        ObsFilter filter(e);
        Effect reference(e.name);
        // The reference is set to work on the whole frame, with the area switched off.
        reference.setArea(0, 0, kFarEdge, kFarEdge);
        reference.set("EffectAreaEnabled", 0);
        // One filter and one reference take three frames in a row, so whatever an effect carries
        // from frame to frame has to develop alike in both.
        for (int n = 0; n < 3; ++n) {
            std::vector<uint8_t> pixels(size_t(stride) * kH);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 37 + n * 11) ^ (i >> 5));
            std::vector<uint8_t> want(pixels.size());
            // The reference must run before the filter, which writes its result over the input
            // pixels.
            reference.process({pixels.data(), int32_t(kW), int32_t(kH), stride, PixelFormat::BGRA32, false},
                              {want.data(), int32_t(kW), int32_t(kH), stride, PixelFormat::BGRA32, false});
            obs_source_frame frame{};
            frame.format = VIDEO_FORMAT_BGRA;
            frame.width = kW;
            frame.height = kH;
            frame.data[0] = pixels.data();
            frame.linesize[0] = stride;
            // OBS timestamps count nanoseconds, so the frames are 33 ms apart.
            frame.timestamp = uint64_t(n) * 33'000'000;
            ASSERT_EQ(filter.Filter(&frame), &frame);
            // Compares 148 of the 160 bytes in each row; the padding is free to differ.
            for (uint32_t y = 0; y < kH; ++y)
                ASSERT_EQ(std::memcmp(pixels.data() + y * stride, want.data() + y * stride, kW * 4), 0)
                    << "frame " << n << " row " << y;
        }
    }
}

TEST(ObsFilter, YuvRoundTripWithTheEffectOffStaysWithinTheConversionError)
{
    struct Case {
        const char* name;
        video_format format;
        video_colorspace cs;
        bool full;
    } cases[] = {
        {"I420 601 partial", VIDEO_FORMAT_I420, VIDEO_CS_601, false},
        {"I420 709 full", VIDEO_FORMAT_I420, VIDEO_CS_709, true},
        {"NV12 709 partial", VIDEO_FORMAT_NV12, VIDEO_CS_709, false},
        {"YUY2 601 partial", VIDEO_FORMAT_YUY2, VIDEO_CS_601, false},
        {"UYVY 709 partial", VIDEO_FORMAT_UYVY, VIDEO_CS_709, false},
        {"I444 601 full", VIDEO_FORMAT_I444, VIDEO_CS_601, true},
    };
    // One filter takes all the cases, so it also has to follow a change of format, matrix and
    // range between frames.
    ObsFilter filter(findEffect("lens"), DisableEffect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YuvFrame f(c.format, c.cs, c.full);
        // The filter works in place, so the original has to be copied first.
        const auto before = f.planes;
        filter.Filter(&f.frame);
        int worst = 0;
        for (size_t p = 0; p < f.planes.size(); ++p)
            for (size_t y = 0; y * f.frame.linesize[p] < f.planes[p].size(); ++y)
                for (uint32_t x = 0; x < f.rowBytes[p]; ++x) {
                    const size_t i = y * f.frame.linesize[p] + x;
                    worst = std::max(worst, std::abs(int(f.planes[p][i]) - int(before[p][i])));
                }
        // RGB quantisation each way and chroma resampling of a smooth picture.
        EXPECT_LE(worst, 2);
    }
    // With the effect on, the same path changes the picture.
    ObsFilter lens(findEffect("lens"));
    YuvFrame f(VIDEO_FORMAT_I420, VIDEO_CS_709, false);
    const auto before = f.planes;
    lens.Filter(&f.frame);
    EXPECT_NE(f.planes, before);
}

// The frame is built as I444 only to get its planes, then declared as gray. The two chroma planes
// are compared as well, and a second frame shows that the first left nothing behind that alters
// later ones.
TEST(ObsFilter, GrayFramesPassUnchanged)
{
    YuvFrame f(VIDEO_FORMAT_I444, VIDEO_CS_601, true);
    f.frame.format = VIDEO_FORMAT_Y800;  // its first plane is a gray picture
    const auto before = f.planes;
    ObsFilter filter(findEffect("dizzy"));
    for (int n = 0; n < 2; ++n) filter.Filter(&f.frame);
    EXPECT_EQ(f.planes, before);
}

// Only asks that the two frames be told apart, not which value each one gives.
TEST(ObsFilter, ColourSpaceComesFromTheFramesMatrix)
{
    YuvFrame a(VIDEO_FORMAT_NV12, VIDEO_CS_709, false);
    YuvFrame b(VIDEO_FORMAT_NV12, VIDEO_CS_601, true);
    EXPECT_NE(ColorspaceOf(a.frame), ColorspaceOf(b.frame));
}

TEST(ObsFilter, PropertiesAndDefaultsFollowTheDescriptions)
{
    for (const EffectInfo& e : effects()) {
        SCOPED_TRACE(e.name);
        ObsFilter filter(e);
        obs_properties_t* props = filter.Info().get_properties(filter.Data());
        obs_data_t* defaults = obs_data_create();
        filter.Info().get_defaults(defaults);
        size_t count = 0;
        // obs_property_next moves p on and leaves it null after the last property, which ends the
        // loop.
        for (obs_property_t* p = obs_properties_first(props); p; obs_property_next(&p)) ++count;
        // Equal counts, together with the lookup by name below, rule out both missing and surplus
        // properties.
        EXPECT_EQ(count, e.params.size());
        for (const ParamInfo& param : e.params) {
            SCOPED_TRACE(param.name);
            obs_property_t* p = obs_properties_get(props, param.name.c_str());
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(obs_property_description(p)), ControlLabel(param.name));
            // The four edges of the area are integers whose range and default are left out of the
            // comparison below.
            const bool edge = param.name == "Left" || param.name == "Top" || param.name == "Right" || param.name == "Bottom";
            switch (param.kind) {
            case ParamKind::Flag:
                EXPECT_EQ(obs_property_get_type(p), OBS_PROPERTY_BOOL);
                EXPECT_EQ(obs_data_get_default_bool(defaults, param.name.c_str()), param.defaultValue != 0);
                break;
            case ParamKind::Color:
                EXPECT_EQ(obs_property_get_type(p), OBS_PROPERTY_COLOR);
                // OBS colours carry red, green and blue only.
                EXPECT_EQ(obs_data_get_default_int(defaults, param.name.c_str()) & 0xFFFFFF,
                          param.defaultValue & 0xFFFFFF);
                break;
            case ParamKind::Enumeration: {
                ASSERT_EQ(obs_property_get_type(p), OBS_PROPERTY_LIST);
                ASSERT_EQ(obs_property_list_item_count(p), param.values.size());
                // The list has to keep the order of the description, since items are compared by
                // position.
                for (size_t i = 0; i < param.values.size(); ++i) {
                    EXPECT_EQ(std::string(obs_property_list_item_name(p, i)), param.values[i].name);
                    EXPECT_EQ(obs_property_list_item_int(p, i), param.values[i].value);
                }
                EXPECT_EQ(obs_data_get_default_int(defaults, param.name.c_str()), param.defaultValue);
                break;
            }
            case ParamKind::Integer:
                EXPECT_EQ(obs_property_get_type(p), OBS_PROPERTY_INT);
                // A range that depends on the frame size cannot match fixed limits, so it is
                // skipped here, while the default of such a parameter is still checked.
                if (!edge && !param.frameDependent) {
                    EXPECT_EQ(obs_property_int_min(p), param.minimum);
                    EXPECT_EQ(obs_property_int_max(p), param.maximum);
                }
                if (!edge) {
                    EXPECT_EQ(obs_data_get_default_int(defaults, param.name.c_str()), param.defaultValue);
                }
                break;
            }
        }
        obs_data_release(defaults);
        obs_properties_destroy(props);
    }
}
