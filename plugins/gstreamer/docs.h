// What the elements tell of each effect beyond its description: the text
// gst-inspect shows and whether the effect carries history from frame to frame.
#pragma once
#include <string>
#include <string_view>

namespace kaleidos_gst {

struct ElementDoc {
    const char* effect;       // the effect's short name: "lens"
    bool keepsHistory;        // frames depend on the frames before them
    const char* description;  // one line
};

// The element's text, or a plain one for an effect without its own.
ElementDoc DocFor(std::string_view effect);

}  // namespace kaleidos_gst
