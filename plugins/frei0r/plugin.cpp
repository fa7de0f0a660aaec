// One frei0r filter plugin per effect; KALEIDOS_FREI0R_EFFECT names the
// effect this copy serves. Frames are RGBA8888 as MLT and FFmpeg hold them,
// so neither host converts; alpha passes through unchanged.
// frei0r.h declares its entry points without C linkage for C++.
extern "C" {
#include <frei0r.h>
}

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "plugins/frei0r/params.h"

#ifndef KALEIDOS_FREI0R_EFFECT
#error "KALEIDOS_FREI0R_EFFECT names the effect of this plugin"
#endif

using namespace kaleidos;
using namespace kaleidos::frei0r;

namespace {

// What all instances share. Its strings and slots back the pointers handed to the host, so it must
// stay unchanged while the host may read them.
struct Plugin {
    const EffectInfo* effect = nullptr;
    std::string name;         // "Kaleidos Lens"
    std::string explanation;
    std::vector<Slot> slots;
};
// Null until f0r_init succeeds and again after f0r_deinit. It is not locked.
Plugin* g_plugin = nullptr;

void Complain(const char* what, const std::exception& e)
{
    std::fprintf(stderr, "kaleidos_%s: %s: %s\n", KALEIDOS_FREI0R_EFFECT, what, e.what());
}

// The value a host last gave each parameter, in frei0r's terms.
struct Value {
    double x = 0;
    f0r_param_color_t color{0, 0, 0};
};

// One filter in use by the host: the effect, its frame size and the last host values. values runs
// parallel to g_plugin->slots, so g_plugin must be set before construction and stay until the
// instance is no longer used.
struct Instance {
    Instance(unsigned w, unsigned h) : effect(KALEIDOS_FREI0R_EFFECT), width(int32_t(w)), height(int32_t(h))
    {
        values.resize(g_plugin->slots.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const Slot& s = g_plugin->slots[i];
            values[i].x = s.defaultValue;
            // A colour slot's defaultValue is unused, so the components come from the packed
            // default.
            if (s.kind == SlotKind::Color) ComponentsFromColor(s.param->defaultValue, &values[i].color.r,
                                                               &values[i].color.g, &values[i].color.b);
        }
    }

    // Puts every parameter on the effect; ranges that follow the frame size
    // are those of the frames this instance was made for.
    void Apply()
    {
        // The four edges arrive as separate slots but are put on the effect in one call, so they
        // are collected here first, in the order left, top, right, bottom.
        int32_t edges[4] = {0, 0, 0, 0};
        bool haveArea = false;
        bool areaOn = false;
        for (size_t i = 0; i < values.size(); ++i) {
            const Slot& s = g_plugin->slots[i];
            const ParamInfo& p = *s.param;
            const Value& v = values[i];
            switch (s.kind) {
            case SlotKind::Flag:
                // Held back so that the flag is put after the edges, at the end.
                if (p.name == "EffectAreaEnabled")
                    areaOn = v.x >= 0.5;
                else
                    effect.set(p.dispid, v.x >= 0.5 ? 1 : 0);
                break;
            case SlotKind::Integer: {
                // The range is looked up for this instance's size, so the same fraction can mean a
                // different integer at another frame size.
                const ParamInfo range = p.frameDependent ? effect.paramAt(p.name, width, height) : p;
                effect.set(p.dispid, IntegerFromFraction(v.x, range.minimum, range.maximum));
                break;
            }
            case SlotKind::Enumeration:
                effect.set(p.dispid, EnumerationFromFraction(v.x, p.values));
                break;
            case SlotKind::Color:
                effect.set(p.dispid, ColorFromComponents(v.color.r, v.color.g, v.color.b));
                break;
            case SlotKind::AreaEdge: {
                const bool horizontal = p.name == "Left" || p.name == "Right";
                const int index = p.name == "Left" ? 0 : p.name == "Top" ? 1 : p.name == "Right" ? 2 : 3;
                // Left and Right scale with the width, Top and Bottom with the height: 1.0 on
                // Right in a 1920-pixel frame gives 1920.
                edges[index] = EdgeFromFraction(v.x, horizontal ? width : height);
                haveArea = true;
                break;
            }
            }
        }
        if (haveArea) effect.setArea(edges[0], edges[1], edges[2], edges[3]);
        effect.set("EffectAreaEnabled", areaOn ? 1 : 0);
        // Cleared last, so an exception from any put leaves the values marked as not applied.
        dirty = false;
    }

    void Update(double time, const uint32_t* in, uint32_t* out)
    {
        // Rows are tightly packed at four bytes per pixel, so both buffers must hold width *
        // height pixels of the size given at construction.
        const FrameView src{reinterpret_cast<const uint8_t*>(in), width, height, ptrdiff_t(width) * 4,
                            PixelFormat::RGBA32, false};
        const MutableFrameView dst{reinterpret_cast<uint8_t*>(out), width, height, ptrdiff_t(width) * 4,
                                   PixelFormat::RGBA32, false};
        // The detector has to see the time of each frame to learn the interval. A restart resets
        // the effect before changed values are put and the frame is processed.
        if (seek.Restarted(time)) effect.reset();
        if (dirty) Apply();
        effect.process(src, dst);
    }

    Effect effect;
    int32_t width;
    int32_t height;
    std::vector<Value> values;
    SeekDetector seek;
    // Starts true so that the first frame puts the defaults even if the host sets nothing.
    bool dirty = true;
    // Set by f0r_update after an exception and never cleared; from then on frames are copied.
    bool failed = false;
};

}  // namespace

extern "C" {

int f0r_init()
{
    // Repeated calls succeed without rebuilding, which keeps pointers already given to the host
    // valid.
    if (g_plugin) return 1;
    try {
        auto plugin = std::make_unique<Plugin>();
        plugin->effect = &findEffect(KALEIDOS_FREI0R_EFFECT);
        plugin->name = "Kaleidos " + plugin->effect->title;
        plugin->explanation = plugin->effect->summary + " Frames of at least " +
                              std::to_string(plugin->effect->minWidth) + "x" +
                              std::to_string(plugin->effect->minHeight) + ".";
        plugin->slots = SlotsOf(*plugin->effect);
        // Published only once it is complete, so a failure above leaves g_plugin null and a later
        // call can try again.
        g_plugin = plugin.release();
        return 1;
    } catch (const std::exception& e) {
        Complain("cannot start", e);
        return 0;
    }
}

// Invalidates the names and explanations handed out earlier, as well as the slots that parameter
// calls on instances read, so instances should be destroyed first.
void f0r_deinit()
{
    delete g_plugin;
    g_plugin = nullptr;
}

void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    // Lets a host ask for the name before f0r_init; static because the host receives a pointer
    // into it. Such a call reports no parameters.
    static const std::string fallback = std::string("Kaleidos ") + KALEIDOS_FREI0R_EFFECT;
    info->name = g_plugin ? g_plugin->name.c_str() : fallback.c_str();
    info->author = "Kaleidos";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = g_plugin ? int(g_plugin->slots.size()) : 0;
    info->explanation = g_plugin ? g_plugin->explanation.c_str() : "";
}

void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    // A bad index, or a call before f0r_init, leaves info untouched.
    if (!g_plugin || index < 0 || size_t(index) >= g_plugin->slots.size()) return;
    const Slot& s = g_plugin->slots[size_t(index)];
    info->name = s.name.c_str();
    info->explanation = s.explanation.c_str();
    switch (s.kind) {
    case SlotKind::Flag: info->type = F0R_PARAM_BOOL; break;
    case SlotKind::Color: info->type = F0R_PARAM_COLOR; break;
    // Integers, enumerations and area edges all travel as a double in [0, 1].
    default: info->type = F0R_PARAM_DOUBLE; break;
    }
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    // Covers a host that creates an instance without calling f0r_init first.
    if (!g_plugin && !f0r_init()) return nullptr;
    const EffectInfo& e = *g_plugin->effect;
    // The upper limit of 32767 also means that the sizes convert to int32_t unchanged.
    if (width < unsigned(e.minWidth) || height < unsigned(e.minHeight) || width > 0x7FFF || height > 0x7FFF) {
        std::fprintf(stderr, "kaleidos_%s: the %s effect needs frames of at least %dx%d; this video is %ux%u\n",
                     KALEIDOS_FREI0R_EFFECT, e.title.c_str(), e.minWidth, e.minHeight, width, height);
        return nullptr;
    }
    try {
        // The host owns the instance until it passes it to f0r_destruct. Exceptions are caught
        // here because they must not cross the C interface.
        return new Instance(width, height);
    } catch (const std::exception& failure) {
        Complain("cannot create the effect", failure);
        return nullptr;
    }
}

void f0r_destruct(f0r_instance_t instance) { delete static_cast<Instance*>(instance); }

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    auto* inst = static_cast<Instance*>(instance);
    if (!inst || !param || index < 0 || size_t(index) >= inst->values.size()) return;
    // Hosts such as MLT set every parameter before every frame; only a
    // change needs the effect's puts.
    Value& v = inst->values[size_t(index)];
    // The slot's kind decides what param points to: three floats for a colour, one double for
    // everything else, flags included.
    if (g_plugin->slots[size_t(index)].kind == SlotKind::Color) {
        const auto& c = *static_cast<const f0r_param_color_t*>(param);
        if (std::memcmp(&c, &v.color, sizeof c) == 0) return;
        v.color = c;
    } else {
        const double x = *static_cast<const double*>(param);
        if (x == v.x) return;
        v.x = x;
    }
    // Only marks the change; the next f0r_update applies it, so setting many parameters between
    // frames costs one Apply.
    inst->dirty = true;
}

// Gives back the value as the host set it, not the rounded one the effect uses: 0.4 on a
// three-value enumeration reads back as 0.4.
void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index)
{
    auto* inst = static_cast<Instance*>(instance);
    if (!inst || !param || index < 0 || size_t(index) >= inst->values.size()) return;
    const Value& v = inst->values[size_t(index)];
    if (g_plugin->slots[size_t(index)].kind == SlotKind::Color)
        *static_cast<f0r_param_color_t*>(param) = v.color;
    else
        *static_cast<double*>(param) = v.x;
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* in, uint32_t* out)
{
    auto* inst = static_cast<Instance*>(instance);
    if (!inst || !in || !out) return;
    if (!inst->failed) {
        try {
            inst->Update(time, in, out);
            return;
        } catch (const std::exception& e) {
            // frei0r has no way to report it: say it once, then pass frames through.
            Complain("the frame could not be processed", e);
            inst->failed = true;
        }
    }
    // Also reached by the frame that has just failed, replacing whatever was partly written to
    // out. Copying is skipped for a shared buffer, since memcpy does not allow overlap. The size_t
    // casts matter: 32767 * 32767 * 4 does not fit in 32-bit signed arithmetic.
    if (in != out) std::memcpy(out, in, size_t(inst->width) * size_t(inst->height) * 4);
}

}  // extern "C"
