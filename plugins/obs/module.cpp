// The OBS module: one video filter per effect.
#include <obs/obs-module.h>

#include "plugins/obs/filter.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("kaleidos", "en-US")

MODULE_EXPORT const char* obs_module_name(void) { return "Kaleidos"; }
MODULE_EXPORT const char* obs_module_description(void)
{
    return "The seven Kaleidos real-time video effects as filters";
}

bool obs_module_load(void)
{
    // No exception may cross into OBS's C code, so failure becomes false.
    try {
        // The loop variable must stay a reference, because FilterInfo finds an effect by its
        // address in the list.
        for (const kaleidos::EffectInfo& e : kaleidos::effects()) obs_register_source(&kaleidos::obs::FilterInfo(e));
        return true;
    } catch (const std::exception& e) {
        blog(LOG_ERROR, "[kaleidos] the effects are not available: %s", e.what());
        return false;
    }
}
