// libobs started headless (under Xvfb, Mesa's software renderer), the
// module loaded from the build tree, and a test source whose frames pass
// through a Kaleidos filter on OBS's own video thread.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <obs/obs-nix-platform.h>
#include <obs/obs.h>
#include <obs/util/platform.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace {

constexpr uint32_t kW = 64;
constexpr uint32_t kH = 48;

// Builds the description of the test's own input source. create hands back the obs_source_t
// pointer itself as the source's private data, so nothing is allocated and destroy has nothing to
// free. OBS_SOURCE_ASYNC_VIDEO means there is no render callback: the test pushes frames with
// obs_source_output_video.
obs_source_info TestSource()
{
    obs_source_info info{};
    info.id = "kaleidos_test_frames";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    info.get_name = [](void*) { return "Kaleidos test frames"; };
    info.create = [](obs_data_t*, obs_source_t* source) -> void* { return source; };
    info.destroy = [](void*) {};
    return info;
}

// Asks the filter for its count through its procedure handler, which needs no symbol from the
// module. The result stays -1 when the call fails, so a filter without that procedure never
// satisfies the wait for n + 1 and the test fails instead of passing on a zero.
long long FramesFiltered(obs_source_t* filter)
{
    calldata_t cd{};
    long long count = -1;
    if (proc_handler_call(obs_source_get_proc_handler(filter), "kaleidos_frames", &cd))
        count = calldata_int(&cd, "count");
    calldata_free(&cd);
    return count;
}

}  // namespace

TEST(ObsSmoke, EveryFrameOfAnAsyncSourcePassesThroughTheFilter)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display (run under xvfb-run)";
    // The platform and the display have to be known before obs_startup and before obs_reset_video
    // brings up the graphics on them.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));

    obs_video_info ovi{};
    ovi.graphics_module = "libobs-opengl";
    ovi.fps_num = 30;
    ovi.fps_den = 1;
    ovi.base_width = ovi.output_width = kW;
    ovi.base_height = ovi.output_height = kH;
    ovi.output_format = VIDEO_FORMAT_NV12;
    ovi.colorspace = VIDEO_CS_709;
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.scale_type = OBS_SCALE_BICUBIC;
    ovi.gpu_conversion = true;
    ASSERT_EQ(obs_reset_video(&ovi), OBS_VIDEO_SUCCESS);

    obs_module_t* module = nullptr;
    ASSERT_EQ(obs_open_module(&module, KALEIDOS_OBS_MODULE, KALEIDOS_OBS_DATA), MODULE_SUCCESS);
    ASSERT_TRUE(obs_init_module(module));

    static const obs_source_info source_info = TestSource();
    obs_register_source(&source_info);
    obs_source_t* source = obs_source_create("kaleidos_test_frames", "frames", nullptr, nullptr);
    obs_source_t* filter = obs_source_create("kaleidos_lens", "lens", nullptr, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(filter, nullptr) << "the module registered no kaleidos_lens filter";
    EXPECT_STREQ(obs_source_get_display_name("kaleidos_lens"), "Kaleidos Lens");
    obs_source_filter_add(source, filter);
    // A source on output channel 0 is rendered by the video thread, and rendering is what runs its
    // filters.
    obs_set_output_source(0, source);

    std::vector<uint8_t> pixels(kW * kH * 4, 0x80);
    constexpr int kFrames = 10;
    for (int n = 0; n < kFrames; ++n) {
        obs_source_frame frame{};
        frame.format = VIDEO_FORMAT_BGRA;
        frame.width = kW;
        frame.height = kH;
        frame.data[0] = pixels.data();
        frame.linesize[0] = kW * 4;
        frame.timestamp = os_gettime_ns();
        obs_source_output_video(source, &frame);
        // The video thread filters the frame when it next renders the source.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // One frame is in flight at a time: frame 0 waits for a count of 1, frame 9 for 10.
        // Pushing all ten at once would let OBS drop late async frames and spoil the count.
        while (FramesFiltered(filter) < n + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(FramesFiltered(filter), n + 1) << "frame " << n << " was not filtered";
    }

    // Teardown runs backwards: off the output, filter detached, both references released, libobs
    // shut down, and the X display closed last because libobs was drawing on it.
    obs_set_output_source(0, nullptr);
    obs_source_filter_remove(source, filter);
    obs_source_release(filter);
    obs_source_release(source);
    obs_shutdown();
    XCloseDisplay(display);
}
