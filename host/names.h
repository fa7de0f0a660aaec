// Names in the command's own messages: lists, and suggestions by the host
// library's rules for the names it checks itself (encoders, formats).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kaleidos/host.h"

namespace kaleidos_host {

// "a, b, c".
inline std::string Listed(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// "; did you mean a or b?" with the candidates near `name`, or "".
inline std::string Suggestion(std::string_view name, const std::vector<std::string>& candidates, size_t limit = 3)
{
    const std::string near = kaleidos::closestNames(name, candidates, limit);
    return near.empty() ? "" : "; did you mean " + near + "?";
}

}  // namespace kaleidos_host
