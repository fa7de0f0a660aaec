/*
 * Makes one GStreamer video filter type per effect at run time, all derived from a shared abstract
 * base that carries the streaming code. RegisterElement hands an effect's description to
 * EffectClassInit, which turns its parameters into GObject properties, and EffectInstanceInit
 * opens the effect behind each new element. Property calls go to that effect, while flushes and
 * changed segments only raise a restart flag that TransformFrame acts on before its next frame.
 * Creating an instance cannot report failure, so an effect that did not open is remembered and
 * Start refuses to run.
 */
#include "plugins/gstreamer/element.h"

#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/gstreamer/properties.h"

namespace kaleidos_gst {

GST_DEBUG_CATEGORY(kaleidos_debug);
#define GST_CAT_DEFAULT kaleidos_debug

namespace {

// What one element holds besides its GObject parts.
struct FilterState {
    explicit FilterState(const kaleidos::EffectInfo& e) : info(e) {}

    // Held by reference, so the description must outlive the element; it is the same object the
    // class points to.
    const kaleidos::EffectInfo& info;
    std::unique_ptr<kaleidos::Effect> effect;  // null when the module could not be opened
    // Empty once the effect is open; otherwise the reason that Start, the property setter and
    // settings imports report.
    std::string openError;

    // Frames, history restarts and settings imports of the effect never overlap.
    std::mutex frameLock;
    // Set by start, flushes and new segments; the next frame restarts the history.
    std::atomic<bool> restart{true};

    std::mutex fileLock;  // guards the two strings below
    // The last path asked for, kept even when its import failed; a null path is stored as an empty
    // string.
    std::string settingsFile;
    std::string settingsError;  // why the last import failed, or empty

    // The last segment seen, to tell a seek from a repeated segment (streaming thread only).
    GstSegment segment{};
    // Cleared by Start, so the first segment of a run counts as new whatever the previous run left
    // in `segment`.
    bool haveSegment = false;
};

}  // namespace
}  // namespace kaleidos_gst

using kaleidos_gst::FilterState;

// The parent must stay the first member, because GObject casts one pointer between the two types.
// The C++ state sits behind a pointer since GObject hands out zeroed memory and runs no
// constructors: EffectInstanceInit creates it and Finalize deletes it.
struct GstKaleidosFilter {
    GstVideoFilter parent;
    FilterState* state;
};

// Filled in by EffectClassInit for each effect's own type; the abstract base class leaves these
// fields unset.
struct GstKaleidosFilterClass {
    GstVideoFilterClass parent_class;
    const kaleidos::EffectInfo* effect;
    // Entry i belongs to property id i + 1, since GObject reserves id 0.
    GParamSpec** params;  // one per effect parameter, in the description's order
    // One past the last parameter: with five parameters they take ids 1 to 5 and the settings file
    // takes 6.
    guint settingsFileId;
    bool keepsHistory;
};

// Abstract, so nobody can create a bare base element, whose state would stay null. The macro also
// defines gst_kaleidos_filter_parent_class, through which the overrides below chain up.
G_DEFINE_ABSTRACT_TYPE(GstKaleidosFilter, gst_kaleidos_filter, GST_TYPE_VIDEO_FILTER)

namespace kaleidos_gst {
namespace {

GstKaleidosFilter* Self(gpointer object) { return reinterpret_cast<GstKaleidosFilter*>(object); }
GstKaleidosFilterClass* ClassOf(gpointer object)
{
    // Yields the class of the element's real type, which is how functions shared by all the
    // elements find their own effect.
    return reinterpret_cast<GstKaleidosFilterClass*>(G_OBJECT_GET_CLASS(object));
}

// ---- Properties ---------------------------------------------------------------

void NotifyParams(GObject* object)
{
    const GstKaleidosFilterClass* klass = ClassOf(object);
    // Announces every parameter without checking which ones changed; the settings-file property is
    // not among them.
    for (size_t i = 0; i < klass->effect->params.size(); ++i)
        g_object_notify_by_pspec(object, klass->params[i]);
}

// A null or empty path imports nothing and only clears the remembered path and error. A failed
// import is stored as well as logged, so that Start can refuse to run until another path succeeds
// or the property is cleared.
void ImportSettingsFile(GstKaleidosFilter* self, const gchar* path)
{
    FilterState& s = *self->state;
    std::string error;
    if (path && *path) {
        if (!s.effect) {
            error = s.openError;
        } else {
            try {
                // Keeps the import from landing in the middle of a frame. The lock is gone before
                // fileLock is taken below, so the two are not held together.
                std::lock_guard<std::mutex> frames(s.frameLock);
                s.effect->importSettings(path);
            } catch (const kaleidos::Error& e) {
                error = e.what();
            }
        }
    }
    {
        // Both strings change under one lock, so Start cannot pair a new path with an old error.
        std::lock_guard<std::mutex> lock(s.fileLock);
        s.settingsFile = path ? path : "";
        s.settingsError = error;
    }
    // An error can only arise for a non-empty path, so `path` is not null in the messages below.
    if (!error.empty()) {
        GST_WARNING_OBJECT(self, "settings file %s not imported: %s", path, error.c_str());
        // While streaming the failure is reported now; before, start reports it.
        GST_OBJECT_LOCK(self);
        // The state is read under the object lock, but the error is posted after the unlock
        // because posting a message takes that same lock.
        const bool streaming = GST_STATE(self) >= GST_STATE_PAUSED;
        GST_OBJECT_UNLOCK(self);
        if (streaming)
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not import the settings file %s: %s", path, error.c_str()),
                              (nullptr));
        return;
    }
    // A settings file may change any of the parameters, so listeners are told about them all.
    if (path && *path)
        NotifyParams(G_OBJECT(self));
}

// GObject setters return no result, so a value that cannot be set ends as a log message and the
// element carries on.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec)
{
    GstKaleidosFilter* self = Self(object);
    const GstKaleidosFilterClass* klass = ClassOf(object);
    if (id == klass->settingsFileId) {
        ImportSettingsFile(self, g_value_get_string(value));
        return;
    }
    // Valid parameter ids start at 1. Testing for 0 first also keeps `id - 1` below from wrapping
    // round to a huge index.
    if (id == 0 || id > klass->effect->params.size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    const kaleidos::ParamInfo& param = klass->effect->params[id - 1];
    FilterState& s = *self->state;
    if (!s.effect) {
        GST_WARNING_OBJECT(self, "%s not set: %s", pspec->name, s.openError.c_str());
        return;
    }
    try {
        const kaleidos::SetResult r = s.effect->set(param.dispid, ValueToStored(param, value));
        // A set that did not throw can still carry a message, which is logged for information
        // only.
        if (!r.message.empty())
            GST_INFO_OBJECT(self, "%s: %s", pspec->name, r.message.c_str());
    } catch (const kaleidos::Error& e) {
        GST_WARNING_OBJECT(self, "%s not set: %s", pspec->name, e.what());
    }
}

// When the effect is not open or the read fails, the caller gets the property's declared default,
// so the value is filled in either way.
void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec)
{
    GstKaleidosFilter* self = Self(object);
    const GstKaleidosFilterClass* klass = ClassOf(object);
    FilterState& s = *self->state;
    if (id == klass->settingsFileId) {
        std::lock_guard<std::mutex> lock(s.fileLock);
        // Empty goes back as null, which is the property's declared default.
        g_value_set_string(value, s.settingsFile.empty() ? nullptr : s.settingsFile.c_str());
        return;
    }
    if (id == 0 || id > klass->effect->params.size()) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    const kaleidos::ParamInfo& param = klass->effect->params[id - 1];
    if (!s.effect) {
        g_param_value_set_default(pspec, value);
        return;
    }
    try {
        StoredToValue(param, s.effect->get(param.dispid), value);
    } catch (const kaleidos::Error& e) {
        GST_WARNING_OBJECT(self, "%s not read: %s", pspec->name, e.what());
        g_param_value_set_default(pspec, value);
    }
}

void Finalize(GObject* object)
{
    GstKaleidosFilter* self = Self(object);
    // Must come before chaining up, as the parent's finalize ends the object's life.
    delete self->state;  // the effect goes, and with it the user's settings are put back
    self->state = nullptr;
    G_OBJECT_CLASS(gst_kaleidos_filter_parent_class)->finalize(object);
}

// ---- Streaming ----------------------------------------------------------------

gboolean Start(GstBaseTransform* trans)
{
    GstKaleidosFilter* self = Self(trans);
    FilterState& s = *self->state;
    // The first point where a failed open can be reported to the application; returning FALSE
    // makes the state change fail.
    if (!s.effect) {
        GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("Could not open the Kaleidos %s effect: %s", s.info.title.c_str(),
                                                s.openError.c_str()),
                          (nullptr));
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(s.fileLock);
        // Picks up an import that failed before streaming. The error is not cleared here, so
        // starting again fails too until settings-file is set anew.
        if (!s.settingsError.empty()) {
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not import the settings file %s: %s",
                                                     s.settingsFile.c_str(), s.settingsError.c_str()),
                              (nullptr));
            return FALSE;
        }
    }
    s.haveSegment = false;
    // Drops history left from an earlier run of the same element.
    s.restart = true;
    return TRUE;
}

// Only takes note of the events; each one still goes to the parent, which keeps the segment that
// BeforeTransform and TransformFrame use for their times.
gboolean SinkEvent(GstBaseTransform* trans, GstEvent* event)
{
    FilterState& s = *Self(trans)->state;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
        // The reset itself is left to TransformFrame, which does it under frameLock.
        s.restart = true;
        break;
    case GST_EVENT_SEGMENT: {
        // A seek brings a new segment; the same one sent again is no seek.
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        // For example, a segment starting at 0 s that is sent twice leaves the history alone,
        // while a seek to 10 s gives a segment that differs and restarts it.
        if (!s.haveSegment || !gst_segment_is_equal(segment, &s.segment))
            s.restart = true;
        // Must follow the comparison, or each segment would be compared with itself.
        gst_segment_copy_into(segment, &s.segment);
        s.haveSegment = true;
        break;
    }
    default:
        break;
    }
    // The parent takes over the event, so the segment inside it must be read and copied before
    // this call.
    return GST_BASE_TRANSFORM_CLASS(gst_kaleidos_filter_parent_class)->sink_event(trans, event);
}

// An effect with history must see every frame, so its QoS events go upstream
// without teaching the element to drop late frames, whatever "qos" says.
gboolean SrcEvent(GstBaseTransform* trans, GstEvent* event)
{
    // An event pushed from the sink pad travels upstream. The push takes over the event, so the
    // parent handler must not be given it as well.
    if (GST_EVENT_TYPE(event) == GST_EVENT_QOS && ClassOf(trans)->keepsHistory)
        return gst_pad_push_event(GST_BASE_TRANSFORM_SINK_PAD(trans), event);
    return GST_BASE_TRANSFORM_CLASS(gst_kaleidos_filter_parent_class)->src_event(trans, event);
}

// Controlled properties take their values at each frame's stream time.
void BeforeTransform(GstBaseTransform* trans, GstBuffer* buffer)
{
    // Stream time is the position in the media, not the raw timestamp: in a normal-speed segment
    // with start 0 and time 5 s, a buffer stamped 2 s gives 7 s.
    const GstClockTime time =
        gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    // A buffer without a timestamp or outside the segment has no stream time; the properties then
    // keep their present values.
    if (GST_CLOCK_TIME_IS_VALID(time))
        gst_object_sync_values(GST_OBJECT(trans), time);
}

bool ToPixelFormat(GstVideoFormat format, kaleidos::PixelFormat* out);

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*)
{
    // Sizes the effect refuses never get here: the pad templates leave them out.
    // Gray frames pass through unchanged.
    const GstVideoFormat video = GST_VIDEO_INFO_FORMAT(in);
    // Set on each negotiation, so a change from gray back to colour turns passthrough off again.
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), video == GST_VIDEO_FORMAT_GRAY8);
    GstKaleidosFilter* self = Self(filter);
    FilterState& s = *self->state;
    kaleidos::PixelFormat format;
    // An effect that is not open needs no error here, because Start has already refused to run.
    if (video == GST_VIDEO_FORMAT_GRAY8 || !s.effect || !ToPixelFormat(video, &format)) return TRUE;
    // Connecting now clamps the frame-bound values (the area edges, Aging's
    // scratch height, Bump Map's offsets) to this size before the first frame.
    try {
        std::lock_guard<std::mutex> frames(s.frameLock);
        s.effect->prepare(GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in), format);
    } catch (const kaleidos::Error& e) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("%s refuses this video: %s", s.info.title.c_str(), e.what()),
                          (nullptr));
        return FALSE;
    }
    // Runs after frameLock is released: a listener that reacts by setting settings-file would take
    // that lock again and hang.
    NotifyParams(G_OBJECT(self));  // clamped values read back differently now
    return TRUE;
}

// Leaves `*out` untouched when it returns false, so callers must check the result first. The
// accepted formats match the list in TemplateCaps.
bool ToPixelFormat(GstVideoFormat format, kaleidos::PixelFormat* out)
{
    switch (format) {
    case GST_VIDEO_FORMAT_BGR:
        *out = kaleidos::PixelFormat::BGR24;
        return true;
    case GST_VIDEO_FORMAT_BGRx:
        *out = kaleidos::PixelFormat::BGRx32;
        return true;
    case GST_VIDEO_FORMAT_GRAY8:
        *out = kaleidos::PixelFormat::Gray8;
        return true;
    default:
        return false;
    }
}

GstFlowReturn TransformFrame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out)
{
    GstKaleidosFilter* self = Self(filter);
    FilterState& s = *self->state;
    kaleidos::PixelFormat format;
    if (!ToPixelFormat(GST_VIDEO_FRAME_FORMAT(in), &format)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Unsupported video format %s.",
                                                    gst_video_format_to_string(GST_VIDEO_FRAME_FORMAT(in))),
                          (nullptr));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    kaleidos::FrameView src;
    // Plane 0 holds the whole picture, since the accepted formats are all single-plane.
    src.data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, 0));
    src.width = GST_VIDEO_FRAME_WIDTH(in);
    src.height = GST_VIDEO_FRAME_HEIGHT(in);
    // Rows can be padded, so the stride cannot be worked out from the width: a BGR row 5 pixels
    // wide has 15 bytes of pixels but by default takes 16.
    src.stride = GST_VIDEO_FRAME_PLANE_STRIDE(in, 0);
    src.format = format;
    kaleidos::MutableFrameView dst;
    dst.data = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    dst.width = GST_VIDEO_FRAME_WIDTH(out);
    dst.height = GST_VIDEO_FRAME_HEIGHT(out);
    dst.stride = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    // The class installs no caps conversion, so the output has the input's format.
    dst.format = format;

    const GstClockTime time = gst_segment_to_stream_time(&GST_BASE_TRANSFORM(filter)->segment, GST_FORMAT_TIME,
                                                         GST_BUFFER_PTS(in->buffer));
    // Turns nanoseconds into units of 100 ns, so 40 ms (40,000,000 ns) becomes 400,000; -1 stands
    // for no valid time.
    const int64_t ticks = GST_CLOCK_TIME_IS_VALID(time) ? int64_t(time / 100) : -1;
    try {
        std::lock_guard<std::mutex> frames(s.frameLock);
        // Reads and clears the flag in one step, so a request raised just afterwards survives for
        // the next frame. The flush and the segment of one seek lead to a single reset if both
        // arrive before a frame.
        if (s.restart.exchange(false))
            s.effect->reset();
        s.effect->process(src, dst, ticks);
    } catch (const kaleidos::Error& e) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("%s could not process a frame: %s", s.info.title.c_str(), e.what()),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// ---- Per-effect types -----------------------------------------------------------

// The formats the module takes, at the sizes the effect accepts: a size it
// refuses fails when the pipeline links or negotiates, never mid-stream.
GstCaps* TemplateCaps(const kaleidos::EffectInfo& effect)
{
    GstCaps* caps = gst_caps_from_string(GST_VIDEO_CAPS_MAKE("{ BGR, BGRx, GRAY8 }"));
    // Replaces the full size ranges of the format string. A minimum width of 8 gives 8 to
    // G_MAXINT, so a 6-pixel-wide video does not match.
    gst_caps_set_simple(caps, "width", GST_TYPE_INT_RANGE, effect.minWidth, G_MAXINT, "height", GST_TYPE_INT_RANGE,
                        effect.minHeight, G_MAXINT, nullptr);
    return caps;
}

// Runs once for each effect type, when its class is first needed; `data` is the description
// RegisterElement stored as class_data. The streaming handlers are already in place, copied from
// the base class.
void EffectClassInit(gpointer g_class, gpointer data)
{
    auto* klass = static_cast<GstKaleidosFilterClass*>(g_class);
    const auto& effect = *static_cast<const kaleidos::EffectInfo*>(data);
    klass->effect = &effect;
    klass->keepsHistory = effect.keepsHistory;

    GstElementClass* element = GST_ELEMENT_CLASS(g_class);
    const std::string longName = "Kaleidos " + effect.title;
    // This variant copies the strings, which matters because longName is a local.
    gst_element_class_set_metadata(element, longName.c_str(), "Filter/Effect/Video", effect.summary.c_str(),
                                   "The Kaleidos developers");
    for (GstPadDirection direction : {GST_PAD_SINK, GST_PAD_SRC}) {
        GstCaps* caps = TemplateCaps(effect);
        gst_element_class_add_pad_template(
            element, gst_pad_template_new(direction == GST_PAD_SINK ? "sink" : "src", direction, GST_PAD_ALWAYS, caps));
        // The pad template holds its own reference to the caps, so ours must be released.
        gst_caps_unref(caps);
    }

    // GObject does not inherit these: each class serves the properties it installs.
    GObjectClass* object = G_OBJECT_CLASS(g_class);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    const guint count = static_cast<guint>(effect.params.size());
    klass->params = g_new0(GParamSpec*, count);
    for (guint i = 0; i < count; ++i) {
        klass->params[i] = MakeParamSpec(effect, effect.params[i]);
        // The class owns the spec; the pointer kept in `params` serves NotifyParams.
        g_object_class_install_property(object, i + 1, klass->params[i]);
    }
    // Unlike the effect parameters, this property is not flagged controllable, so controllers
    // cannot drive it per frame.
    klass->settingsFileId = count + 1;
    g_object_class_install_property(
        object, klass->settingsFileId,
        g_param_spec_string("settings-file", "Settings File",
                            "An XML or INI settings file to import; the properties take its values.", nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_PLAYING)));
}

// Runs after the base type's init. No exception may escape into GLib's C code, so a failed open
// leaves `effect` null and its reason in openError.
void EffectInstanceInit(GTypeInstance* instance, gpointer g_class)
{
    GstKaleidosFilter* self = Self(instance);
    const auto* klass = static_cast<GstKaleidosFilterClass*>(g_class);
    self->state = new FilterState(*klass->effect);
    try {
        // The element's properties rule; the user's stored settings stay as they are.
        kaleidos::OpenOptions options;
        options.mode = kaleidos::SettingsMode::HostRules;
        self->state->effect = std::make_unique<kaleidos::Effect>(klass->effect->name, options);
    } catch (const std::exception& e) {
        self->state->openError = e.what();
        GST_ERROR_OBJECT(self, "could not open the %s effect: %s", klass->effect->name.c_str(), e.what());
    }
    // Sets the starting value only; SrcEvent covers the case where "qos" is switched on later.
    if (klass->keepsHistory)
        gst_base_transform_set_qos_enabled(GST_BASE_TRANSFORM(instance), FALSE);
}

}  // namespace

gboolean RegisterElement(GstPlugin* plugin, const kaleidos::EffectInfo& effect)
{
    // A title such as "Bump Map" gives the type name "GstKaleidosBumpMap".
    const std::string typeName = "GstKaleidos" + TypeNamePart(effect.title);
    GType type = g_type_from_name(typeName.c_str());
    // GLib refuses to register a name twice, so a type that already exists is reused.
    if (!type) {
        GTypeInfo info{};
        info.class_size = sizeof(GstKaleidosFilterClass);
        info.class_init = EffectClassInit;
        // Only the address is kept, and static types are never unregistered, so the caller's
        // description must last as long as the process.
        info.class_data = &effect;
        info.instance_size = sizeof(GstKaleidosFilter);
        info.instance_init = EffectInstanceInit;
        // Asking for the base type here also registers it on first use.
        type = g_type_register_static(gst_kaleidos_filter_get_type(), typeName.c_str(), &info, GTypeFlags(0));
        gst_type_mark_as_plugin_api(gst_kaleidos_filter_get_type(), GstPluginAPIFlags(0));
    }
    const std::string elementName = "kaleidos" + effect.name;
    // With no rank the element is not picked by automatic plugging and has to be named in a
    // pipeline.
    return gst_element_register(plugin, elementName.c_str(), GST_RANK_NONE, type);
}

}  // namespace kaleidos_gst

// ---- The base type ------------------------------------------------------------------

static void gst_kaleidos_filter_class_init(GstKaleidosFilterClass* klass)
{
    // Each effect class starts as a copy of this one, which is how these handlers reach all the
    // elements; property handlers and pad templates are left to EffectClassInit.
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->finalize = kaleidos_gst::Finalize;

    GstBaseTransformClass* trans = GST_BASE_TRANSFORM_CLASS(klass);
    trans->start = kaleidos_gst::Start;
    trans->sink_event = kaleidos_gst::SinkEvent;
    trans->src_event = kaleidos_gst::SrcEvent;
    trans->before_transform = kaleidos_gst::BeforeTransform;

    GstVideoFilterClass* video = GST_VIDEO_FILTER_CLASS(klass);
    video->set_info = kaleidos_gst::SetInfo;
    video->transform_frame = kaleidos_gst::TransformFrame;
}

// Nothing to do here: the state needs the effect's description, which EffectInstanceInit takes
// from the derived class.
static void gst_kaleidos_filter_init(GstKaleidosFilter*) {}
