// Why a settings file did not import: the module answers only E_FAIL, so the
// file is read again here by the same rules its stores follow.
#pragma once
#include <string>

#include "effects/EffectDescription.h"

namespace kaleidos_sdk {

// The first thing in `path` that stops `effect`'s settings from loading, as
// a phrase ("it has no section [QUIL Video EFX Lens Filter]"), or "" when
// nothing is found.
std::string ImportProblem(const std::string& path, const kaleidos_desc::Effect& effect);

}  // namespace kaleidos_sdk
