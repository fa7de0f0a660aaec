// A Kaleidos element in a GstHarness, and pictures to push through it and
// through the host library beside it.
#pragma once
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kaleidos/host.h"

namespace kaleidos_gst_test {

// A picture with rows packed tightly, as the host library is handed them here;
// the elements get the same pixels in GStreamer's own (padded) layout.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    kaleidos::PixelFormat format = kaleidos::PixelFormat::BGR24;
    std::vector<uint8_t> bytes;

    int BytesPerPixel() const;
    ptrdiff_t Stride() const { return ptrdiff_t(width) * BytesPerPixel(); }
    bool operator==(const Picture&) const = default;
};

// Busy content that differs from seed to seed: each effect has structure to work on.
Picture Pattern(int32_t width, int32_t height, kaleidos::PixelFormat format, uint32_t seed);

// The host library's output for `in`, with the time the elements pass.
Picture Reference(kaleidos::Effect& effect, const Picture& in, GstClockTime pts);

std::string CapsFor(const char* format, int32_t width, int32_t height);
const char* GstFormatName(kaleidos::PixelFormat format);

constexpr GstClockTime kFrameDuration = GST_SECOND / 25;

class Harness {
public:
    explicit Harness(const std::string& factory);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    GstElement* Element() const { return m_h->element; }
    // As gst-launch sets a property from its text.
    void Set(const char* property, const char* value);
    int GetInt(const char* property);

    void SetCaps(const std::string& caps);
    // Pushes `picture` in the negotiated layout, with the rows' padding filled
    // with a marker no output may depend on.
    GstFlowReturn Push(const Picture& picture, GstClockTime pts);
    Picture Pull();
    void PushEvent(GstEvent* event);
    // An event from downstream, as a sink would send it.
    bool PushUpstream(GstEvent* event);
    // Buffers the element has output so far.
    guint Received() const { return gst_harness_buffers_received(m_h); }
    // The text of the first error posted since the last call, or empty.
    std::string TakeError();

private:
    GstHarness* m_h;
    GstBus* m_bus;
    GstVideoInfo m_info{};
    kaleidos::PixelFormat m_format = kaleidos::PixelFormat::BGR24;
};

}  // namespace kaleidos_gst_test
