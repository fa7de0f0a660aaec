/*
 * Suggests the names a mistyped one may have meant. Both sides are folded to lower case without
 * spaces, underscores or hyphens, compared by edit distance, and the nearest candidates are joined
 * into a phrase in their original spelling.
 */
#include <algorithm>
#include <cctype>

#include "kaleidos/host.h"

namespace kaleidos {

std::string foldName(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '_' || c == '-') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

namespace {
// Levenshtein distance kept in a single row: after pass i, row[j] is the cost of turning the first
// i letters of `a` into the first j of `b`. `diagonal` saves the previous pass's entry at j - 1,
// which has been overwritten by then.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
}  // namespace

std::string closestNames(std::string_view name, const std::vector<std::string>& candidates, size_t limit)
{
    const std::string folded = foldName(name);
    // Farther than this a candidate is another word, not a slip of the keys.
    const size_t near = std::max<size_t>(2, (folded.size() + 2) / 3);
    std::vector<std::pair<size_t, size_t>> ranked;  // distance, index
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string c = foldName(candidates[i]);
        size_t d = EditDistance(folded, c);
        // A prefix or a contained fragment is a strong hint whatever its length.
        if (folded.size() >= 3 && (c.find(folded) != std::string::npos || folded.find(c) != std::string::npos))
            d = std::min<size_t>(d, 1);
        // A folded name of 4 letters allows 2 edits, one of 10 letters allows 4.
        if (d <= near) ranked.emplace_back(d, i);
    }
    // Stable, so equally near names keep the order of `candidates`.
    std::stable_sort(ranked.begin(), ranked.end(), [](auto& x, auto& y) { return x.first < y.first; });
    if (ranked.size() > limit) ranked.resize(limit);
    std::string out;
    for (size_t k = 0; k < ranked.size(); ++k) {
        if (k > 0) out += k + 1 == ranked.size() ? " or " : ", ";
        out += candidates[ranked[k].second];
    }
    return out;
}

}  // namespace kaleidos
