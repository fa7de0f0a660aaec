// libgstkaleidos: the seven Kaleidos effects as GStreamer elements.
#include <gst/gst.h>

#include <exception>

#include "kaleidos/host.h"
#include "plugins/gstreamer/element.h"

#ifndef KALEIDOS_VERSION
#error "KALEIDOS_VERSION must be defined by the build"
#endif

namespace {

gboolean PluginInit(GstPlugin* plugin)
{
    // Comes before registration, so the category is ready when the elements start logging to it.
    GST_DEBUG_CATEGORY_INIT(kaleidos_gst::kaleidos_debug, "kaleidos", 0, "Kaleidos video effects");
    try {
        gboolean ok = TRUE;
        // The call stands before `&& ok`, so one failed registration does not keep the remaining
        // effects from being tried.
        for (const kaleidos::EffectInfo& effect : kaleidos::effects())
            ok = kaleidos_gst::RegisterElement(plugin, effect) && ok;
        return ok;
    } catch (const std::exception& e) {
        // GStreamer calls this from C, so exceptions have to end here.
        GST_ERROR("the Kaleidos effects are not available: %s", e.what());
        return FALSE;
    }
}

}  // namespace

// GST_PLUGIN_DEFINE needs this macro.
#define PACKAGE "kaleidos"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kaleidos, "Kaleidos real-time video effects", PluginInit,
                  KALEIDOS_VERSION, "Proprietary", "Kaleidos", "Kaleidos")
