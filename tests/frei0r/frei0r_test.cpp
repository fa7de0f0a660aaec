// The frei0r plugins as their hosts use them: FFmpeg's frei0r filter and
// MLT's melt load them from FREI0R_PATH; the bytes must be the host
// library's for the same frames and parameters.
#include <dlfcn.h>
// frei0r.h declares its entry points without C linkage for C++.
extern "C" {
#include <frei0r.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "plugins/frei0r/params.h"

using namespace kaleidos;
using namespace kaleidos::frei0r;

namespace {

// FFmpeg's frei0r filter hands plugins rows padded to 64 bytes, which frei0r
// has no way to say, so through FFmpeg the width is a multiple of 16. MLT
// passes packed rows: through melt the width is odd, so the module's BGR
// rows are padded.
constexpr int kW = 64;
constexpr int kMeltW = 67;
constexpr int kH = 45;
constexpr int kFrames = 6;

struct Size {
    int w;
    int h;
    size_t FrameBytes() const { return size_t(w) * size_t(h) * 4; }
    std::string Text() const { return std::to_string(w) + "x" + std::to_string(h); }
};
constexpr Size kFfmpegSize{kW, kH};
constexpr Size kMeltSize{kMeltW, kH};

class Scratch {
public:
    Scratch()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = std::filesystem::temp_directory_path() /
                ("kaleidos-frei0r-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    ~Scratch() { std::filesystem::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs a host program; arguments are fixed by the test, paths are the scratch directory's.
    int Run(const std::string& command) const
    {
        const std::string full = "cd '" + m_dir.string() + "' && (" + command + ") >'" + Path("log") + "' 2>&1";
        const int status = std::system(full.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return Read(Path("log")); }

    // On a busy machine melt 7.12 now and then stops its consumer before the
    // first frame, with or without any plugin: it then hangs or writes an
    // empty file. Such a run is tried again.
    int RunMelt(const std::string& arguments, const std::string& output) const
    {
        int code = -1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::filesystem::remove(Path(output));
            code = Run("timeout 20 melt " + arguments + " </dev/null");
            std::error_code ec;
            if (code != 124 && std::filesystem::file_size(Path(output), ec) > 0) break;
        }
        return code;
    }

    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path m_dir;
};

// testsrc2 frames as raw RGBA, with an alpha pattern of our own so that
// carrying alpha through is visible.
std::vector<uint8_t> MakeInput(const Scratch& s, Size size = kFfmpegSize)
{
    // testsrc2 makes even sizes only; the crop gives the odd one.
    EXPECT_EQ(s.Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(size.w + 1) + "x" +
                    std::to_string(size.h + 1) + ":rate=25 -vf format=rgba,crop=" + std::to_string(size.w) + ":" +
                    std::to_string(size.h) + ":0:0 -frames:v " + std::to_string(kFrames) +
                    " -pix_fmt rgba -f rawvideo src.rgba"),
              0)
        << s.Log();
    std::string bytes = Scratch::Read(s.Path("src.rgba"));
    EXPECT_EQ(bytes.size(), size.FrameBytes() * kFrames);
    std::vector<uint8_t> frames(bytes.begin(), bytes.end());
    for (size_t i = 3; i < frames.size(); i += 4) frames[i] = uint8_t(i * 7 / 4);
    std::ofstream(s.Path("in.rgba"), std::ios::binary).write(reinterpret_cast<const char*>(frames.data()),
                                                             std::streamsize(frames.size()));
    return frames;
}

// ffmpeg's frei0r filter over the raw input; `filter` is the whole -vf text.
std::vector<uint8_t> RunFfmpeg(const Scratch& s, const std::string& filter)
{
    const int code = s.Run("ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + kFfmpegSize.Text() +
                           " -r 25 -i in.rgba -vf \"" + filter + "\" -fps_mode passthrough -pix_fmt rgba -f rawvideo out.rgba");
    EXPECT_EQ(code, 0) << s.Log();
    const std::string bytes = Scratch::Read(s.Path("out.rgba"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The host library's frames for the same input, one call per frame;
// `restartAt` restarts the history before that frame.
std::vector<uint8_t> RunHostLibrary(const std::string& name, const std::vector<uint8_t>& in,
                                    const std::map<std::string, int32_t>& params, int restartAt = -1,
                                    Size size = kFfmpegSize)
{
    Effect fx(name);
    for (const auto& [param, value] : params) fx.set(param, value);
    std::vector<uint8_t> out(in.size());
    const size_t bytes = size.FrameBytes();
    for (int f = 0; f < kFrames; ++f) {
        if (f == restartAt) fx.reset();
        const FrameView src{in.data() + f * bytes, size.w, size.h, size.w * 4, PixelFormat::RGBA32, false};
        const MutableFrameView dst{out.data() + f * bytes, size.w, size.h, size.w * 4, PixelFormat::RGBA32, false};
        fx.process(src, dst);
    }
    return out;
}

// A slot's default as ffmpeg's frei0r parameter list writes it.
std::string DefaultText(const Slot& s)
{
    if (s.kind == SlotKind::Flag) return s.defaultValue >= 0.5 ? "y" : "n";
    if (s.kind == SlotKind::Color) {
        float r, g, b;
        ComponentsFromColor(s.param->defaultValue, &r, &g, &b);
        return std::to_string(r) + "/" + std::to_string(g) + "/" + std::to_string(b);
    }
    return std::to_string(s.defaultValue);
}

// The first integer parameter of an effect set to 0.3, as ffmpeg's
// positional parameter list and as the stored value it maps to.
struct MiddleSetting {
    std::string ffmpeg;
    std::map<std::string, int32_t> stored;
};

MiddleSetting FirstIntegerAtMiddle(const EffectInfo& e)
{
    MiddleSetting m;
    std::string list;
    for (const Slot& s : SlotsOf(e)) {
        if (s.kind == SlotKind::Integer && !s.param->frameDependent) {
            m.ffmpeg = list + "0.3";
            m.stored[s.name] = IntegerFromFraction(0.3, s.param->minimum, s.param->maximum);
            return m;
        }
        list += DefaultText(s) + "|";
    }
    return m;
}

size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(Frei0rParams, MappingsOntoStoredValues)
{
    const std::vector<EnumValue> colors{{"COLOR_ALL", 1}, {"COLOR_CH1", 2}, {"COLOR_CH2", 4},
                                        {"COLOR_CH3", 8}, {"COLOR_LUMINANCE", 16}};
    struct Row {
        const char* what;
        int32_t got;
        int32_t want;
    } rows[] = {
        {"integer at 0", IntegerFromFraction(0.0, 10, 160), 10},
        {"integer at 1", IntegerFromFraction(1.0, 10, 160), 160},
        {"integer in the middle", IntegerFromFraction(0.5, 10, 160), 85},
        {"integer rounds down", IntegerFromFraction(0.34, 0, 10), 3},
        {"integer rounds up", IntegerFromFraction(0.36, 0, 10), 4},
        {"integer below 0 clamps", IntegerFromFraction(-3.0, 10, 160), 10},
        {"integer NaN is the minimum", IntegerFromFraction(std::nan(""), 10, 160), 10},
        {"enumeration step 0", EnumerationFromFraction(0.0, colors), 1},
        {"enumeration step 2 of 4", EnumerationFromFraction(0.5, colors), 4},
        {"enumeration between steps rounds", EnumerationFromFraction(0.8, colors), 8},
        {"enumeration at 1", EnumerationFromFraction(1.0, colors), 16},
        {"colour", ColorFromComponents(1.0f, 0.5f, 0.0f), 0x000080FF},
        {"colour out of range clamps", ColorFromComponents(2.0f, -1.0f, 0.2f), 0x003300FF},
        {"edge of a width", EdgeFromFraction(0.25, 320), 80},
        {"edge at the far side", EdgeFromFraction(1.0, 320), 320},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;

    EXPECT_DOUBLE_EQ(FractionFromInteger(20, 10, 160), 10.0 / 150.0);
    EXPECT_DOUBLE_EQ(FractionFromEnumeration(8, colors), 0.75);
    EXPECT_DOUBLE_EQ(FractionFromEdge(80, 320), 0.25);
}

TEST(Frei0rParams, SeeksAreTimeGoingBackOrJumpingAhead)
{
    // Milliseconds as FFmpeg gives them, then seconds as MLT does.
    for (double unit : {40.0, 0.04}) {
        SeekDetector d;
        EXPECT_FALSE(d.Restarted(0 * unit));
        EXPECT_FALSE(d.Restarted(1 * unit));
        EXPECT_FALSE(d.Restarted(2 * unit));
        EXPECT_FALSE(d.Restarted(4 * unit));  // a dropped frame is not a seek
        EXPECT_TRUE(d.Restarted(100 * unit));
        EXPECT_FALSE(d.Restarted(101 * unit));
        EXPECT_TRUE(d.Restarted(50 * unit));
        EXPECT_FALSE(d.Restarted(51 * unit));
    }
}

TEST(Frei0rPlugins, OnePluginPerEffect)
{
    std::vector<std::string> built;
    std::stringstream list(KALEIDOS_FREI0R_EFFECTS);
    for (std::string name; std::getline(list, name, ',');) built.push_back(name);
    std::vector<std::string> described;
    for (const EffectInfo& e : effects()) described.push_back(e.name);
    std::sort(built.begin(), built.end());
    std::sort(described.begin(), described.end());
    EXPECT_EQ(built, described);
}

TEST(Frei0rPlugins, FfmpegOutputIsTheHostLibrarysWithAlphaKept)
{
    Scratch s;
    const std::vector<uint8_t> in = MakeInput(s);
    for (const EffectInfo& e : effects()) {
        SCOPED_TRACE(e.name);
        const MiddleSetting m = FirstIntegerAtMiddle(e);
        std::string filter = "frei0r=kaleidos_" + e.name;
        if (!m.ffmpeg.empty()) filter += ":" + m.ffmpeg;
        const std::vector<uint8_t> got = RunFfmpeg(s, filter);
        ASSERT_EQ(got.size(), in.size());
        EXPECT_EQ(Differences(got, RunHostLibrary(e.name, in, m.stored)), 0u);
        size_t alphaChanged = 0;
        for (size_t i = 3; i < in.size(); i += 4) alphaChanged += got[i] != in[i];
        EXPECT_EQ(alphaChanged, 0u);
    }
}

TEST(Frei0rPlugins, AreaFractionsAndFlagReachTheEffect)
{
    Scratch s;
    const std::vector<uint8_t> in = MakeInput(s);
    // Lens: Refraction, KeepOriginalSurroundings, then the area flag and edges.
    const EffectInfo& lens = findEffect("lens");
    std::string list;
    std::map<std::string, int32_t> stored;
    for (const Slot& slot : SlotsOf(lens)) {
        if (slot.name == "Refraction") {
            list += "0.6|";
            stored["Refraction"] = IntegerFromFraction(0.6, slot.param->minimum, slot.param->maximum);
        } else if (slot.name == "EffectAreaEnabled") {
            list += "y|";
        } else if (slot.kind == SlotKind::AreaEdge) {
            const double x = slot.name == "Left" ? 0.1 : slot.name == "Top" ? 0.2 : slot.name == "Right" ? 0.7 : 0.9;
            list += std::to_string(x) + "|";
        } else {
            list += DefaultText(slot) + "|";
        }
    }
    list.pop_back();
    const std::vector<uint8_t> got = RunFfmpeg(s, "frei0r=kaleidos_lens:" + list);

    Effect fx("lens");
    for (const auto& [param, value] : stored) fx.set(param, value);
    fx.setArea(EdgeFromFraction(0.1, kW), EdgeFromFraction(0.2, kH), EdgeFromFraction(0.7, kW),
               EdgeFromFraction(0.9, kH));
    std::vector<uint8_t> want(in.size());
    const size_t bytes = kFfmpegSize.FrameBytes();
    for (int f = 0; f < kFrames; ++f)
        fx.process({in.data() + f * bytes, kW, kH, kW * 4, PixelFormat::RGBA32, false},
                   {want.data() + f * bytes, kW, kH, kW * 4, PixelFormat::RGBA32, false});
    EXPECT_EQ(Differences(got, want), 0u);
    // Outside the area the picture is the input's.
    EXPECT_EQ(std::memcmp(got.data(), in.data(), kW * 4), 0);
}

TEST(Frei0rPlugins, ATimeJumpRestartsDizzysTrail)
{
    Scratch s;
    const std::vector<uint8_t> in = MakeInput(s);
    // Frames from the fourth on are shifted ten seconds later: a seek.
    const std::vector<uint8_t> jumped = RunFfmpeg(s, "setpts=PTS+gte(N\\,3)*10/TB,frei0r=kaleidos_dizzy");
    EXPECT_EQ(Differences(jumped, RunHostLibrary("dizzy", in, {}, 3)), 0u);
    // Without the jump the trail goes on, which is a different picture.
    EXPECT_NE(Differences(jumped, RunHostLibrary("dizzy", in, {})), 0u);
}

TEST(Frei0rPlugins, MeltRendersEachPluginAsTheHostLibraryDoes)
{
    Scratch s;
    const std::vector<uint8_t> in = MakeInput(s, kMeltSize);
    ASSERT_EQ(s.Run("ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s " + kMeltSize.Text() +
                    " -r 25 -i in.rgba -c:v ffv1 -pix_fmt rgba clip.mkv"),
              0)
        << s.Log();
    for (const EffectInfo& e : effects()) {
        SCOPED_TRACE(e.name);
        const MiddleSetting m = FirstIntegerAtMiddle(e);
        std::string props;
        for (const auto& [param, value] : m.stored) props += " " + param + "=0.3";
        ASSERT_EQ(s.RunMelt("-quiet clip.mkv -filter frei0r.kaleidos_" + e.name + props +
                                " -consumer avformat:out.rgba f=rawvideo vcodec=rawvideo pix_fmt=rgba real_time=-1",
                            "out.rgba"),
                  0)
            << s.Log();
        const std::string bytes = Scratch::Read(s.Path("out.rgba"));
        const std::vector<uint8_t> got(bytes.begin(), bytes.end());
        ASSERT_EQ(got.size(), in.size()) << "melt made " << got.size() / kMeltSize.FrameBytes() << " frames";
        EXPECT_EQ(Differences(got, RunHostLibrary(e.name, in, m.stored, -1, kMeltSize)), 0u);
    }
}

TEST(Frei0rPlugins, KdenliveDescriptionsNameExactlyThePluginsParameters)
{
    for (const EffectInfo& e : effects()) {
        SCOPED_TRACE(e.name);
        const std::string so = std::string(KALEIDOS_FREI0R_DIR) + "/kaleidos_" + e.name + ".so";
        void* lib = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto init = reinterpret_cast<int (*)()>(dlsym(lib, "f0r_init"));
        auto info = reinterpret_cast<void (*)(f0r_plugin_info_t*)>(dlsym(lib, "f0r_get_plugin_info"));
        auto param = reinterpret_cast<void (*)(f0r_param_info_t*, int)>(dlsym(lib, "f0r_get_param_info"));
        ASSERT_TRUE(init && info && param);
        ASSERT_EQ(init(), 1);
        f0r_plugin_info_t pi{};
        info(&pi);
        EXPECT_EQ(pi.color_model, F0R_COLOR_MODEL_RGBA8888);
        std::vector<std::pair<std::string, int>> plugin;
        for (int i = 0; i < pi.num_params; ++i) {
            f0r_param_info_t p{};
            param(&p, i);
            plugin.emplace_back(p.name, p.type);
        }
        dlclose(lib);

        pugi::xml_document doc;
        const std::string xml = std::string(KALEIDOS_KDENLIVE_DIR) + "/frei0r_kaleidos_" + e.name + ".xml";
        ASSERT_TRUE(doc.load_file(xml.c_str()));
        EXPECT_EQ(std::string(doc.child("effect").attribute("tag").value()), "frei0r.kaleidos_" + e.name);
        std::vector<std::pair<std::string, int>> described;
        for (pugi::xml_node p : doc.child("effect").children("parameter")) {
            const std::string type = p.attribute("type").value();
            described.emplace_back(p.attribute("name").value(), type == "bool"    ? F0R_PARAM_BOOL
                                                                 : type == "color" ? F0R_PARAM_COLOR
                                                                                   : F0R_PARAM_DOUBLE);
        }
        EXPECT_EQ(described, plugin);
    }
}
