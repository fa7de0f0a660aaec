// Parameter values as the command's users write and read them: integers in
// decimal or hex, flags as true/false and the like, enumerations by name,
// colours as #RRGGBB or R,G,B.
#pragma once
#include <cstdint>
#include <string>

#include "kaleidos/host.h"

namespace kaleidos_host {

// Each throws a usage error naming `what`.
int32_t ParseInteger(const std::string& text, const std::string& what);
bool ParseBoolean(const std::string& text, const std::string& what);
// A colour as #RRGGBB, R,G,B (each 0..255) or the packed number the effect
// stores (0x00BBGGRR, decimal or hex).
int32_t ParseColor(const std::string& text, const std::string& what);
// The value `text` gives the parameter `p`.
int32_t ParseValue(const kaleidos::ParamInfo& p, const std::string& text);

// "true", "COLOR_ALL", "20"; colours as #RRGGBB.
std::string FormatValue(const kaleidos::ParamInfo& p, int32_t value);

}  // namespace kaleidos_host
