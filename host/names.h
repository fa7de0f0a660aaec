// Matching the names users type for effects and properties.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kaleidos_host {

// Lower case without spaces, underscores or hyphens: "Bump Map" and "bump_map" are "bumpmap".
std::string Fold(std::string_view name);

// Index of the candidate equal to `name` once both are folded, or -1.
int MatchName(std::string_view name, const std::vector<std::string>& candidates);

// The candidates nearest to `name` (edit distance on folded names), best
// first, at most `limit`, as "a, b or c".
std::string Closest(std::string_view name, const std::vector<std::string>& candidates, size_t limit = 3);

}  // namespace kaleidos_host
