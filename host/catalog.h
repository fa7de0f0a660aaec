// The effects as the command names and opens them, through the host library,
// with the host library's errors turned into the command's exit codes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/errors.h"
#include "kaleidos/host.h"

namespace kaleidos_host {

// The effects in the order of their names.
const std::vector<const kaleidos::EffectInfo*>& Effects();
// The effect `name` names; a usage error naming the closest ones.
const kaleidos::EffectInfo& FindEffect(const std::string& name);
// The effect, its settings as `mode` says; a module error when it cannot be made.
kaleidos::Effect OpenEffect(const kaleidos::EffectInfo& info,
                            kaleidos::SettingsMode mode = kaleidos::SettingsMode::HostRules);
// The parameter `name` names; a usage error naming the closest ones.
const kaleidos::ParamInfo& FindParam(const kaleidos::Effect& effect, const std::string& name);

// Runs `work`, turning a host library error into HostError(code).
void AsExit(ExitCode code, const std::function<void()>& work);

}  // namespace kaleidos_host
