/*
 * Registers each effect as an OBS filter and runs it on the frames of the source it sits on.
 * FilterInfo builds the registrations once, and their callbacks lead to Create, Update, Properties
 * and FilterVideo, which share one Filter object per filter instance. Settings reach the effect
 * through Put. Signals from the source only raise the restart flag, which FilterVideo consumes
 * before it processes the next frame. A frame is processed in its own memory or by way of
 * FrameConverter, and the same frame is returned to OBS.
 */
#include "plugins/obs/filter.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/obs/convert.h"

namespace kaleidos::obs {
namespace {

// The four edges are kept apart from other parameters because Put hands them over together through
// setArea and Properties scales their sliders to the frame.
bool IsEdge(const std::string& name)
{
    return name == "Left" || name == "Top" || name == "Right" || name == "Bottom";
}

// One filter on one source. OBS calls update and get_properties on its UI
// thread and filter_video on its video thread; the host library takes
// parameters from any thread, and everything else here belongs to the video
// thread but for the atomics.
struct Filter {
    // `info` is a reference, so the EffectInfo must outlive the filter; the entries of effects()
    // passed in by Callbacks do.
    Filter(const EffectInfo& effectInfo, obs_source_t* self) : info(effectInfo), source(self), effect(effectInfo.name) {}

    const EffectInfo& info;
    obs_source_t* source;
    Effect effect;
    FrameConverter converter;
    obs_source_t* parent = nullptr;
    // Set by signal handlers, by ConnectParent and by FilterVideo itself; only FilterVideo clears
    // it, so the effect is reset between frames and not in the middle of one.
    std::atomic<bool> restart{false};
    std::atomic<long long> frames{0};
    // Starting at 0 means the first frame can't look like a step back in time.
    uint64_t lastTimestamp = 0;
    bool warnedFormat = false;
    bool failed = false;
};

void Restart(void* data, calldata_t*) { static_cast<Filter*>(data)->restart = true; }

void OnEnable(void* data, calldata_t* cd)
{
    // Switching the filter off needs no reset; switching it on does, because the effect has missed
    // the frames in between.
    if (calldata_bool(cd, "enabled")) Restart(data, cd);
}

void FrameCount(void* data, calldata_t* cd)
{
    // Answers the kaleidos_frames procedure that Create adds to the source, so other code can ask
    // how many frames went through.
    calldata_set_int(cd, "count", static_cast<Filter*>(data)->frames.load());
}

void ConnectParent(Filter* f, obs_source_t* parent)
{
    // Returning early for the same parent keeps the handlers from being connected twice and avoids
    // a needless restart.
    if (f->parent == parent) return;
    if (f->parent) {
        signal_handler_t* sh = obs_source_get_signal_handler(f->parent);
        // These must mirror the connections below, signal by signal, or the old parent could still
        // call Restart with a filter that Destroy has deleted.
        signal_handler_disconnect(sh, "media_restart", Restart, f);
        signal_handler_disconnect(sh, "media_started", Restart, f);
        signal_handler_disconnect(sh, "activate", Restart, f);
    }
    f->parent = parent;
    if (parent) {
        signal_handler_t* sh = obs_source_get_signal_handler(parent);
        signal_handler_connect(sh, "media_restart", Restart, f);
        signal_handler_connect(sh, "media_started", Restart, f);
        signal_handler_connect(sh, "activate", Restart, f);
    }
    f->restart = true;
}

void Put(Filter* f, obs_data_t* settings)
{
    // An edge the effect doesn't list keeps its value here, and together these four cover the
    // whole frame.
    int32_t edges[4] = {0, 0, kFarEdge, kFarEdge};
    bool area = false;
    for (const ParamInfo& p : f->info.params) {
        const char* key = p.name.c_str();
        if (IsEdge(p.name)) {
            // The indices follow the argument order of setArea: left, top, right, bottom.
            const int index = p.name == "Left" ? 0 : p.name == "Top" ? 1 : p.name == "Right" ? 2 : 3;
            edges[index] = int32_t(obs_data_get_int(settings, key));
        } else if (p.name == "EffectAreaEnabled") {
            area = obs_data_get_bool(settings, key);
        } else if (p.kind == ParamKind::Flag) {
            f->effect.set(p.dispid, obs_data_get_bool(settings, key) ? 1 : 0);
        } else if (p.kind == ParamKind::Color) {
            // OBS colours are 0xAABBGGRR: the low three bytes are the stored form.
            f->effect.set(p.dispid, int32_t(obs_data_get_int(settings, key) & 0xFFFFFF));
        } else {
            f->effect.set(p.dispid, int32_t(obs_data_get_int(settings, key)));
        }
    }
    f->effect.setArea(edges[0], edges[1], edges[2], edges[3]);
    // The switch is written after the edges, so the user's checkbox has the last word on whether
    // the area applies.
    f->effect.set("EffectAreaEnabled", area ? 1 : 0);
}

// A frame's pixel size for the area sliders: the parent's, or the frame's
// once one came through.
void FrameSize(Filter* f, int* w, int* h)
{
    *w = f->effect.frameWidth();
    *h = f->effect.frameHeight();
    if ((*w <= 0 || *h <= 0) && f->parent) {
        *w = int(obs_source_get_base_width(f->parent));
        *h = int(obs_source_get_base_height(f->parent));
    }
    // With no usable size from either place, both sliders get the full 16384 range, which still
    // includes the default right and bottom edges.
    if (*w <= 0 || *h <= 0) *w = *h = kFarEdge;
}

obs_properties_t* Properties(void* data)
{
    auto* f = static_cast<Filter*>(data);
    // OBS takes ownership of the returned list and frees it.
    obs_properties_t* props = obs_properties_create();
    int width, height;
    FrameSize(f, &width, &height);
    for (const ParamInfo& p : f->info.params) {
        const std::string label = ControlLabel(p.name);
        obs_property_t* prop = nullptr;
        if (IsEdge(p.name)) {
            const bool horizontal = p.name == "Left" || p.name == "Right";
            prop = obs_properties_add_int_slider(props, p.name.c_str(), label.c_str(), 0, horizontal ? width : height, 1);
            obs_property_int_set_suffix(prop, " px");
        } else if (p.kind == ParamKind::Flag) {
            prop = obs_properties_add_bool(props, p.name.c_str(), label.c_str());
        } else if (p.kind == ParamKind::Color) {
            prop = obs_properties_add_color(props, p.name.c_str(), label.c_str());
        } else if (p.kind == ParamKind::Enumeration) {
            prop = obs_properties_add_list(props, p.name.c_str(), label.c_str(), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
            for (const EnumValue& v : p.values) obs_property_list_add_int(prop, v.name.c_str(), v.value);
        } else {
            // A frame-dependent parameter takes its limits from the open effect, since those in
            // the static description needn't fit the present frame size.
            const ParamInfo range = p.frameDependent ? f->effect.currentParam(p.name) : p;
            prop = obs_properties_add_int_slider(props, p.name.c_str(), label.c_str(), range.minimum, range.maximum, 1);
        }
        if (prop && !p.help.empty()) obs_property_set_long_description(prop, p.help.c_str());
    }
    return props;
}

void* Create(const EffectInfo& info, obs_data_t* settings, obs_source_t* source)
{
    try {
        // The unique_ptr frees the filter if Put throws. The signal is connected only after Put,
        // so a failed start leaves no handler behind that points to freed memory.
        auto f = std::make_unique<Filter>(info, source);
        Put(f.get(), settings);
        if (source) {
            signal_handler_connect(obs_source_get_signal_handler(source), "enable", OnEnable, f.get());
            proc_handler_add(obs_source_get_proc_handler(source), "void kaleidos_frames(out int count)", FrameCount,
                             f.get());
        }
        return f.release();
    } catch (const std::exception& e) {
        blog(LOG_ERROR, "[kaleidos] %s: %s", info.title.c_str(), e.what());
        return nullptr;
    }
}

void Destroy(void* data)
{
    auto* f = static_cast<Filter*>(data);
    // Both disconnections come before the delete, because the handlers hold the raw pointer.
    if (f->source) signal_handler_disconnect(obs_source_get_signal_handler(f->source), "enable", OnEnable, f);
    ConnectParent(f, nullptr);
    delete f;
}

void Update(void* data, obs_data_t* settings)
{
    auto* f = static_cast<Filter*>(data);
    try {
        // An exception must not escape into OBS's C code, so it is logged and the filter keeps
        // running.
        Put(f, settings);
    } catch (const std::exception& e) {
        blog(LOG_WARNING, "[kaleidos] %s: %s", f->info.title.c_str(), e.what());
    }
}

obs_source_frame* FilterVideo(void* data, obs_source_frame* frame)
{
    auto* f = static_cast<Filter*>(data);
    if (!frame || f->failed) return frame;
    // The parent is looked up here because a filter is created before it is attached to a source.
    // FilterRemove sets it back to null, so a later frame looks it up again.
    if (!f->parent && f->source) ConnectParent(f, obs_filter_get_parent(f->source));
    // Timestamps going back mean the source started over.
    if (frame->timestamp < f->lastTimestamp) f->restart = true;
    f->lastTimestamp = frame->timestamp;
    try {
        // exchange reads and clears in one step, so a request that arrives just afterwards stays
        // set for the next frame.
        if (f->restart.exchange(false)) f->effect.reset();
        const int32_t w = int32_t(frame->width), h = int32_t(frame->height);
        switch (RouteOf(frame->format)) {
        case FrameRoute::Direct: {
            const PixelFormat format = DirectFormat(frame->format);
            const FrameView in{frame->data[0], w, h, ptrdiff_t(frame->linesize[0]), format, frame->flip};
            // Input and output are the same memory: the effect works in place and no copy is made.
            const MutableFrameView out{frame->data[0], w, h, ptrdiff_t(frame->linesize[0]), format, frame->flip};
            // OBS timestamps are in nanoseconds, and dividing by 100 gives units of 100 ns:
            // 33,333,333 becomes 333,333.
            f->effect.process(in, out, int64_t(frame->timestamp / 100));
            break;
        }
        case FrameRoute::Convert: {
            if (!f->converter.ToPicture(*frame)) throw Error("this frame cannot be converted to RGB");
            const MutableFrameView picture = f->converter.Picture();
            const FrameView in{picture.data, picture.width, picture.height, picture.stride, picture.format, false};
            f->effect.process(in, picture, int64_t(frame->timestamp / 100));
            if (!f->converter.FromPicture(*frame)) throw Error("the picture cannot be converted back");
            break;
        }
        case FrameRoute::PassGray:
            break;
        case FrameRoute::Unknown:
            if (!f->warnedFormat)
                blog(LOG_WARNING, "[kaleidos] %s: frames of format %s pass unchanged", f->info.title.c_str(),
                     get_video_format_name(frame->format));
            f->warnedFormat = true;
            break;
        }
        // Frames that pass through untouched count as well; only a frame that throws does not.
        ++f->frames;
    } catch (const std::exception& e) {
        // Say it once; the video goes on unchanged rather than stopping.
        blog(LOG_ERROR, "[kaleidos] %s: %s", f->info.title.c_str(), e.what());
        // Nothing clears this flag, so every later frame returns at the top of the function until
        // the filter is created anew.
        f->failed = true;
    }
    return frame;
}

void FilterRemove(void* data, obs_source_t*) { ConnectParent(static_cast<Filter*>(data), nullptr); }

// One registration per effect; OBS's callbacks carry no user pointer, so
// each effect's functions are instantiated with its index.
struct Registration {
    // Stays null in slots beyond the number of effects, so FilterInfo never matches them.
    const EffectInfo* effect = nullptr;
    std::string id;
    std::string nameKey;
    obs_source_info info{};
};

std::deque<Registration>& Registrations()
{
    // The deque is sized once and its elements stay where they are, which keeps info.id, a pointer
    // into the element's own string, valid.
    static std::deque<Registration> all;
    return all;
}

template <size_t I>
struct Callbacks {
    static const EffectInfo& Effect() { return *Registrations()[I].effect; }
    // The key is looked up in the module's locale, where locale_ini.cpp writes the same key.
    static const char* Name(void*) { return obs_module_text(Registrations()[I].nameKey.c_str()); }
    static void* Make(obs_data_t* settings, obs_source_t* source) { return Create(Effect(), settings, source); }
    // Colour defaults get an alpha of 0xFF so that OBS shows them opaque; Put masks that byte off
    // again. Right and Bottom start at kFarEdge whatever default the effect reports, and Left and
    // Top at 0.
    static void Defaults(obs_data_t* settings)
    {
        for (const ParamInfo& p : Effect().params) {
            const char* key = p.name.c_str();
            if (p.name == "Right" || p.name == "Bottom")
                obs_data_set_default_int(settings, key, kFarEdge);
            else if (IsEdge(p.name))
                obs_data_set_default_int(settings, key, 0);
            else if (p.kind == ParamKind::Flag)
                obs_data_set_default_bool(settings, key, p.defaultValue != 0);
            else if (p.kind == ParamKind::Color)
                obs_data_set_default_int(settings, key, 0xFF000000LL | (p.defaultValue & 0xFFFFFF));
            else
                obs_data_set_default_int(settings, key, p.defaultValue);
        }
    }
};

// Expands to three assignments per index. Only the callbacks that get no filter instance, or
// create one, need the index; the others find their effect through the Filter pointer.
template <size_t... I>
void Fill(std::index_sequence<I...>)
{
    ((Registrations()[I].info.get_name = &Callbacks<I>::Name, Registrations()[I].info.create = &Callbacks<I>::Make,
      Registrations()[I].info.get_defaults = &Callbacks<I>::Defaults),
     ...);
}

// The templates need a count at compile time while the effects are known only at run time, so this
// is an upper bound that FilterInfo checks.
constexpr size_t kMaxEffects = 16;

}  // namespace

std::string ControlLabel(const std::string& name)
{
    std::string label;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool upper = c >= 'A' && c <= 'Z';
        // Only a capital after a lower-case letter starts a new word, so "XOffset" stays "XOffset"
        // because its O follows a capital.
        const bool prevLower = i > 0 && name[i - 1] >= 'a' && name[i - 1] <= 'z';
        if (upper && prevLower) label += ' ';
        label += c;
    }
    return label;
}

const obs_source_info& FilterInfo(const EffectInfo& effect)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    std::deque<Registration>& all = Registrations();
    if (all.empty()) {
        const std::vector<EffectInfo>& list = effects();
        // Checked before the resize, so that after a failure the list is still empty and the next
        // call tries again.
        if (list.size() > kMaxEffects) throw Error("more effects than the OBS filters provide for");
        all.resize(kMaxEffects);
        Fill(std::make_index_sequence<kMaxEffects>());
        for (size_t i = 0; i < list.size(); ++i) {
            Registration& r = all[i];
            r.effect = &list[i];
            r.id = "kaleidos_" + list[i].name;
            std::string key = "Kaleidos" + list[i].title;
            std::erase(key, ' ');
            r.nameKey = key;
            r.info.id = r.id.c_str();
            r.info.type = OBS_SOURCE_TYPE_FILTER;
            r.info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
            r.info.destroy = Destroy;
            r.info.update = Update;
            r.info.get_properties = Properties;
            r.info.filter_video = FilterVideo;
            r.info.filter_remove = FilterRemove;
        }
    }
    // The match is by address, so `effect` must be an element of effects() itself; a copy with
    // equal contents is not found.
    for (const Registration& r : all)
        if (r.effect == &effect) return r.info;
    throw Error("no OBS filter for the effect " + effect.name);
}

}  // namespace kaleidos::obs
