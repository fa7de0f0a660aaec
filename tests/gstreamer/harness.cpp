/*
 * Carries pictures into and out of a single GStreamer element, converting between tightly packed
 * rows and GStreamer's padded ones, so that tests can compare its output byte for byte with the
 * host library's. SetCaps records the video layout that both Push and Pull rely on, so it must
 * come before the first Push. Each pushed buffer belongs to GStreamer from then on, and Pull
 * returns an independent copy. Errors the element posts wait on a private bus until TakeError
 * drains it.
 */
#include "tests/gstreamer/harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kaleidos_gst_test {

int Picture::BytesPerPixel() const
{
    switch (format) {
    case kaleidos::PixelFormat::BGR24:
        return 3;
    case kaleidos::PixelFormat::Gray8:
        return 1;
    default:
        return 4;
    }
}

// The same arguments give the same bytes on every run, so a test can rebuild an input instead of
// keeping it.
Picture Pattern(int32_t width, int32_t height, kaleidos::PixelFormat format, uint32_t seed)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.format = format;
    p.bytes.resize(size_t(p.Stride()) * size_t(height));
    // Gradients with noise on top: edges and smooth areas for every effect.
    uint32_t state = seed * 2654435761u + 12345u;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < p.BytesPerPixel(); ++c) {
                // Unsigned arithmetic wraps by definition, which the generator depends on. Just
                // the top four bits are used below, giving noise from 0 to 15.
                state = state * 1664525u + 1013904223u;
                const uint32_t base = uint32_t(x * 11 + y * 7 + c * 60) + seed * 29u;
                // The cast keeps the low eight bits, so gradients wrap into edges. With seed 0,
                // the pixel at x 20, y 14, channel 2 has base 220 + 98 + 120 = 438, stored as 182
                // plus noise.
                p.bytes[size_t(y) * size_t(p.Stride()) + size_t(x * p.BytesPerPixel() + c)] =
                    uint8_t(base + (state >> 28));
            }
    return p;
}

Picture Reference(kaleidos::Effect& effect, const Picture& in, GstClockTime pts)
{
    // Copying the input gives the output its size and format; the pixels are there to be
    // overwritten.
    Picture out = in;
    kaleidos::FrameView src{in.bytes.data(), in.width, in.height, in.Stride(), in.format, false};
    kaleidos::MutableFrameView dst{out.bytes.data(), out.width, out.height, out.Stride(), out.format, false};
    // GStreamer counts nanoseconds and the host library gets units of 100 ns, so a frame at 40 ms
    // is passed as 400000.
    effect.process(src, dst, int64_t(pts / 100));
    return out;
}

// The 25/1 here and kFrameDuration state the same rate and have to change together.
std::string CapsFor(const char* format, int32_t width, int32_t height)
{
    return std::string("video/x-raw,format=") + format + ",width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=25/1";
}

// The counterpart of the switch in SetCaps; both treat BGRx as the default, so a format added to
// one needs adding to the other.
const char* GstFormatName(kaleidos::PixelFormat format)
{
    switch (format) {
    case kaleidos::PixelFormat::BGR24:
        return "BGR";
    case kaleidos::PixelFormat::Gray8:
        return "GRAY8";
    default:
        return "BGRx";
    }
}

Harness::Harness(const std::string& factory) : m_h(gst_harness_new(factory.c_str())), m_bus(gst_bus_new())
{
    // An element outside a pipeline has no bus, and its messages would be lost. It takes its own
    // reference, so the destructor still has to release m_bus.
    gst_element_set_bus(m_h->element, m_bus);
}

Harness::~Harness()
{
    gst_harness_teardown(m_h);
    gst_object_unref(m_bus);
}

void Harness::Set(const char* property, const char* value)
{
    // Parses the text according to the property's type, so numbers, booleans and enum nicks all
    // work.
    gst_util_set_object_arg(G_OBJECT(m_h->element), property, value);
}

int Harness::GetInt(const char* property)
{
    gint value = 0;
    g_object_get(m_h->element, property, &value, nullptr);
    return value;
}

void Harness::SetCaps(const std::string& caps)
{
    GstCaps* parsed = gst_caps_from_string(caps.c_str());
    ASSERT_NE(parsed, nullptr) << caps;
    // The ASSERT macros return from the enclosing function on failure, which is why this one is
    // void. They do not stop the calling test.
    ASSERT_TRUE(gst_video_info_from_caps(&m_info, parsed)) << caps;
    gst_caps_unref(parsed);
    switch (GST_VIDEO_INFO_FORMAT(&m_info)) {
    case GST_VIDEO_FORMAT_BGR:
        m_format = kaleidos::PixelFormat::BGR24;
        break;
    case GST_VIDEO_FORMAT_GRAY8:
        m_format = kaleidos::PixelFormat::Gray8;
        break;
    default:
        m_format = kaleidos::PixelFormat::BGRx32;
        break;
    }
    gst_harness_set_src_caps_str(m_h, caps.c_str());
}

GstFlowReturn Harness::Push(const Picture& picture, GstClockTime pts)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&m_info), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::memset(map.data, 0xA5, map.size);
    // For BGR at width 21 the stride is 64 and the packed row 63, so rows are copied one by one
    // and the last byte keeps the marker.
    const ptrdiff_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&m_info, 0);
    const size_t row = size_t(picture.Stride());
    // A picture that does not fit the caps is left out and the buffer goes in holding just the
    // marker, which serves the cases where the element is to refuse it.
    if (picture.width == GST_VIDEO_INFO_WIDTH(&m_info) && picture.height == GST_VIDEO_INFO_HEIGHT(&m_info) &&
        size_t(stride) >= row)
        for (int32_t y = 0; y < picture.height; ++y)
            std::memcpy(map.data + y * stride, picture.bytes.data() + y * row, row);
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = kFrameDuration;
    return gst_harness_push(m_h, buffer);
}

Picture Harness::Pull()
{
    Picture out;
    // Waits for a buffer and gives null if none comes in time. The test then fails but carries on
    // with an empty picture.
    GstBuffer* buffer = gst_harness_pull(m_h);
    if (!buffer) {
        ADD_FAILURE() << "no output buffer";
        return out;
    }
    GstVideoFrame frame;
    // Maps with the layout of the input caps, so output is expected in the same format and size.
    if (!gst_video_frame_map(&frame, &m_info, buffer, GST_MAP_READ)) {
        ADD_FAILURE() << "output buffer does not map as the negotiated video";
        gst_buffer_unref(buffer);
        return out;
    }
    out.width = GST_VIDEO_FRAME_WIDTH(&frame);
    out.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    out.format = m_format;
    const size_t row = size_t(out.Stride());
    out.bytes.resize(row * size_t(out.height));
    const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const ptrdiff_t stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int32_t y = 0; y < out.height; ++y)
        std::memcpy(out.bytes.data() + y * row, data + y * stride, row);
    gst_video_frame_unmap(&frame);
    gst_buffer_unref(buffer);
    return out;
}

void Harness::PushEvent(GstEvent* event) { EXPECT_TRUE(gst_harness_push_event(m_h, event)); }

bool Harness::PushUpstream(GstEvent* event) { return gst_harness_push_upstream_event(m_h, event); }

std::string Harness::TakeError()
{
    std::string text;
    // Popping does not wait, and drops messages of other kinds. The loop empties the bus but keeps
    // the first error's text, since later ones are often consequences.
    while (GstMessage* message = gst_bus_pop_filtered(m_bus, GST_MESSAGE_ERROR)) {
        if (text.empty()) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            text = error && error->message ? error->message : "(no text)";
            g_clear_error(&error);
        }
        gst_message_unref(message);
    }
    return text;
}

}  // namespace kaleidos_gst_test
