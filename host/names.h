// Matching the names users type for effects and properties: the host
// library's rules, under the command's names.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kaleidos/host.h"

namespace kaleidos_host {

// Lower case without spaces, underscores or hyphens: "Bump Map" and "bump_map" are "bumpmap".
inline std::string Fold(std::string_view name) { return kaleidos::foldName(name); }

// Index of the candidate equal to `name` once both are folded, or -1.
inline int MatchName(std::string_view name, const std::vector<std::string>& candidates)
{
    const std::string folded = Fold(name);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (Fold(candidates[i]) == folded) return static_cast<int>(i);
    return -1;
}

// The candidates nearest to `name` (edit distance on folded names), best
// first, at most `limit`, as "a, b or c".
inline std::string Closest(std::string_view name, const std::vector<std::string>& candidates, size_t limit = 3)
{
    return kaleidos::closestNames(name, candidates, limit);
}

}  // namespace kaleidos_host
