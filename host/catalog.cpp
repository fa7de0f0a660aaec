/*
 * Finds and opens effects by name and restates library errors as HostError, so that each failure
 * carries an exit code. Naming mistakes count as usage errors, a failure to create an effect as a
 * module error.
 */
#include "host/catalog.h"

#include <algorithm>

#include "host/names.h"

namespace kaleidos_host {

const std::vector<const kaleidos::EffectInfo*>& Effects()
{
    // Sorted once, on first use. The list holds pointers, not copies, so the library's entries
    // must stay in place.
    static const std::vector<const kaleidos::EffectInfo*> sorted = [] {
        std::vector<const kaleidos::EffectInfo*> list;
        for (const kaleidos::EffectInfo& e : kaleidos::effects()) list.push_back(&e);
        std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name < b->name; });
        return list;
    }();
    return sorted;
}

void AsExit(ExitCode code, const std::function<void()>& work)
{
    try {
        work();
    } catch (const kaleidos::Error& e) {
        throw HostError(code, e.what());
    }
}

const kaleidos::EffectInfo& FindEffect(const std::string& name)
{
    const kaleidos::EffectInfo* found = nullptr;
    AsExit(kExitUsage, [&] { found = &kaleidos::findEffect(name); });
    // Never null here: findEffect either set it or AsExit threw.
    return *found;
}

kaleidos::Effect OpenEffect(const kaleidos::EffectInfo& info, kaleidos::SettingsMode mode)
{
    kaleidos::OpenOptions options;
    options.mode = mode;
    try {
        return kaleidos::Effect(info.name, options);
    } catch (const kaleidos::Error& e) {
        throw HostError(kExitModule, e.what());
    }
}

const kaleidos::ParamInfo& FindParam(const kaleidos::Effect& effect, const std::string& name)
{
    try {
        return effect.param(name);
    } catch (const kaleidos::Error&) {
        // The message is built from the effect's own parameter names; without a close match it
        // points to the list command.
        std::vector<std::string> names;
        for (const kaleidos::ParamInfo& p : effect.info().params) names.push_back(p.name);
        const std::string hint = Suggestion(name, names);
        throw HostError(kExitUsage, "unknown property \"" + name + "\"" +
                                        (hint.empty() ? "; kaleidos list " + effect.info().name + " names them" : hint));
    }
}

}  // namespace kaleidos_host
