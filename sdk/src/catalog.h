// The effects as the host library presents them, built from the effect
// descriptions the module is built from.
#pragma once
#include "effects/Descriptions.h"
#include "kaleidos/host.h"

namespace kaleidos_sdk {
using namespace kaleidos;

// The description `info` was made from.
const kaleidos_desc::Effect& DescriptionOf(const EffectInfo& info);

// `p` with its range for a frame of `width` x `height` (rows).
ParamInfo ParamAt(const ParamInfo& p, const kaleidos_desc::Param& row, int32_t width, int32_t height);

}  // namespace kaleidos_sdk
