// Writes the Kdenlive effect descriptions of the frei0r plugins, one file per
// effect, from the same parameter table the plugins serve.
#include <cstdio>
#include <string>

#include <pugixml.hpp>

#include "plugins/frei0r/params.h"

using namespace kaleidos;
using namespace kaleidos::frei0r;

namespace {

// Six significant digits are enough for the steps to survive the trip through text: 1/3 becomes
// 0.333333, which EnumerationFromFraction scales by 3 and rounds back to index 1.
std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string ColorText(int32_t c)
{
    // Eight bytes hold exactly "#rrggbb" and the terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colorRed(c), colorGreen(c), colorBlue(c));
    return text;
}

// A percentage slider over a fraction of the frame.
void Percent(pugi::xml_node node, double fraction)
{
    node.append_attribute("type") = "constant";
    // Default, minimum and maximum are in shown units, so a fraction of 0.25 is written as 25; the
    // factor of 100 relates that to the 0.25 the plugin receives.
    node.append_attribute("default") = Number(fraction * 100).c_str();
    node.append_attribute("min") = "0";
    node.append_attribute("max") = "100";
    node.append_attribute("factor") = "100";
    node.append_attribute("suffix") = "%";
}

// Turns one slot into a parameter element. The attributes depend on the slot's kind, while the
// name and comment at the end are common to all kinds. s.param must point to a live ParamInfo, as
// SlotsOf arranges.
void Describe(pugi::xml_node effect, const Slot& s)
{
    const ParamInfo& p = *s.param;
    pugi::xml_node node = effect.append_child("parameter");
    switch (s.kind) {
    case SlotKind::Flag:
        node.append_attribute("type") = "bool";
        node.append_attribute("default") = p.defaultValue ? "1" : "0";
        break;
    case SlotKind::Integer:
        if (p.frameDependent) {
            Percent(node, s.defaultValue);
        } else {
            // Kdenlive shows factor * value + offset: the real range.
            node.append_attribute("type") = "constant";
            node.append_attribute("default") = std::to_string(p.defaultValue).c_str();
            node.append_attribute("min") = std::to_string(p.minimum).c_str();
            node.append_attribute("max") = std::to_string(p.maximum).c_str();
            // The subtraction is done in 64 bits because the span of two int32_t bounds may not
            // fit in 32. A range of 10..160 gives factor 150 and offset 10, so a shown 20 is the
            // fraction 10/150, which IntegerFromFraction turns back into 20.
            node.append_attribute("factor") = std::to_string(int64_t(p.maximum) - p.minimum).c_str();
            node.append_attribute("offset") = std::to_string(p.minimum).c_str();
        }
        break;
    case SlotKind::Enumeration: {
        node.append_attribute("type") = "list";
        node.append_attribute("default") = Number(s.defaultValue).c_str();
        std::string list, names;
        const size_t n = p.values.size();
        for (size_t i = 0; i < n; ++i) {
            // The same division and formatting as for the default, so the default's text equals
            // one of the entries. Three values give "0;0.5;1"; a single value gives "0" and avoids
            // dividing by zero.
            list += (i ? ";" : "") + Number(n > 1 ? double(i) / double(n - 1) : 0.0);
            names += (i ? "," : "") + p.values[i].name;
        }
        node.append_attribute("paramlist") = list.c_str();
        node.append_child("paramlistdisplay").text() = names.c_str();
        break;
    }
    case SlotKind::Color:
        node.append_attribute("type") = "color";
        node.append_attribute("default") = ColorText(p.defaultValue).c_str();
        break;
    case SlotKind::AreaEdge:
        Percent(node, s.defaultValue);
        break;
    }
    // Prepended so that the name comes first, ahead of the attributes the switch has already
    // added.
    node.prepend_attribute("name") = s.name.c_str();
    node.append_child("name").text() = s.name.c_str();
    node.append_child("comment").text() = s.explanation.c_str();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    try {
        for (const EffectInfo& e : effects()) {
            pugi::xml_document doc;
            // Nodes are saved in the order they are appended, so the document type has to be added
            // before the root element.
            doc.append_child(pugi::node_doctype).set_value("kpartgui");
            pugi::xml_node effect = doc.append_child("effect");
            const std::string tag = "frei0r.kaleidos_" + e.name;
            effect.append_attribute("tag") = tag.c_str();
            effect.append_attribute("id") = tag.c_str();
            effect.append_child("name").text() = ("Kaleidos " + e.title).c_str();
            effect.append_child("description").text() = e.summary.c_str();
            effect.append_child("author").text() = "Kaleidos";
            for (const Slot& s : SlotsOf(e)) Describe(effect, s);
            const std::string file = std::string(argv[1]) + "/frei0r_kaleidos_" + e.name + ".xml";
            // The output directory must already exist, since saving does not create it. The first
            // failure ends the run and leaves the files written so far.
            if (!doc.save_file(file.c_str(), "  ")) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
