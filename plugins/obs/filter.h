// The seven effects as OBS asynchronous video filters: "Kaleidos Aging", ...
#pragma once
#include <obs/obs-module.h>

#include <kaleidos/host.h>

namespace kaleidos::obs {

// The filter's registration for `effect`; the structure lives as long as
// the process. Its id is "kaleidos_" followed by the effect's short name.
const obs_source_info& FilterInfo(const EffectInfo& effect);

// The label a parameter's control shows: "KeepOriginalSurroundings" ->
// "Keep Original Surroundings".
std::string ControlLabel(const std::string& name);

// Where the area edges default to: far enough that the area is the whole
// frame until the user moves them.
constexpr int kFarEdge = 16384;

}  // namespace kaleidos::obs
