// One GstVideoFilter element per effect, its type made at run time from the
// effect's description.
#pragma once
#include <gst/gst.h>

#include "kaleidos/host.h"

namespace kaleidos_gst {

GST_DEBUG_CATEGORY_EXTERN(kaleidos_debug);

// Registers the element "kaleidos<name>" for `effect` with `plugin`.
gboolean RegisterElement(GstPlugin* plugin, const kaleidos::EffectInfo& effect);

}  // namespace kaleidos_gst
