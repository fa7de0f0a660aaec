/*
 * Translates between an effect's parameter descriptions and GObject properties. MakeParamSpec does
 * its work while an element class is set up, using the name helpers and EnumType; StoredToValue
 * and ValueToStored then convert values on property reads and writes. Colours pass through the
 * same conversion for defaults as for reads, so both have the same form. Strings handed to GLib
 * are interned, because GLib keeps the pointers.
 */
#include "plugins/gstreamer/properties.h"

#include <gst/gst.h>

#include <cctype>

namespace kaleidos_gst {
namespace {

// The cast matters in these helpers: the C character functions are undefined for negative values,
// which a plain char can hold.
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Where a new word starts in a mixed-case name: "XOffset" splits before 'O'.
bool StartsWord(std::string_view name, size_t i)
{
    if (i == 0 || !IsUpper(name[i]))
        return false;
    const char prev = name[i - 1];
    if (IsLower(prev) || IsDigit(prev))
        return true;
    // Within a run of capitals only the last one starts a word, and only before a small letter:
    // "RGBValue" splits before 'V', while "RGB" stays whole.
    return IsUpper(prev) && i + 1 < name.size() && IsLower(name[i + 1]);
}

// "MovieColors" becomes "movie-colors" with '-' and lower case, or "Movie Colors" with a space and
// case kept. Leading separators are dropped and a run of them gives just one.
std::string SplitWords(std::string_view name, char separator, bool lower)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_' || c == '-' || c == ' ') {
            if (!out.empty() && out.back() != separator)
                out += separator;
            continue;
        }
        if (StartsWord(name, i) && !out.empty() && out.back() != separator)
            out += separator;
        out += lower ? Lower(c) : c;
    }
    return out;
}

// The prefix every value name shares up to an underscore ("COLOR_"), which
// the nicks leave out.
size_t CommonPrefix(const std::vector<kaleidos::EnumValue>& values)
{
    // A lone name would share all of itself, so nothing is cut.
    if (values.size() < 2)
        return 0;
    size_t cut = 0;
    const std::string& first = values.front().name;
    // The cut moves only past an underscore: COLOR_RED and COLOR_ROSE agree on seven characters,
    // but the result is 6, keeping the 'R'.
    for (size_t i = 0; i < first.size(); ++i) {
        for (const auto& v : values)
            if (i >= v.name.size() || v.name[i] != first[i])
                return cut;
        if (first[i] == '_')
            cut = i + 1;
    }
    return cut;
}

// One GEnum type per enumerated parameter, registered once and kept for the
// life of the process, as GLib requires of type data.
GType EnumType(const kaleidos::EffectInfo& effect, const kaleidos::ParamInfo& param)
{
    // Holds both effect and parameter name, so parameters of the same name in two effects get
    // separate types.
    const std::string typeName = "GstKaleidos" + TypeNamePart(effect.title) + param.name;
    if (GType existing = g_type_from_name(typeName.c_str()))
        return existing;
    const size_t prefix = CommonPrefix(param.values);
    // The extra zeroed entry is the end marker GLib looks for.
    auto* values = g_new0(GEnumValue, param.values.size() + 1);
    for (size_t i = 0; i < param.values.size(); ++i) {
        const auto& v = param.values[i];
        values[i].value = v.value;
        values[i].value_name = g_intern_string(v.name.c_str());
        // With the prefix cut, COLOR_RED gets the nick "red", the short form used in launch lines.
        values[i].value_nick = g_intern_string(SplitWords(std::string_view(v.name).substr(prefix), '-', true).c_str());
    }
    return g_enum_register_static(g_intern_string(typeName.c_str()), values);
}

std::string Blurb(const kaleidos::ParamInfo& param)
{
    std::string blurb = param.help;
    if (param.frameDependent)
        blurb += " Clamped to the frame once its size is known.";
    return blurb;
}

}  // namespace

std::string PropertyName(std::string_view automationName) { return SplitWords(automationName, '-', true); }

std::string PropertyNick(std::string_view automationName) { return SplitWords(automationName, ' ', false); }

// Keeps the case and drops only the separators, which leaves titles joined into one word.
std::string TypeNamePart(std::string_view title)
{
    std::string out;
    for (char c : title)
        if (c != ' ' && c != '-' && c != '_')
            out += c;
    return out;
}

// Returns a new spec that the class takes over when it installs the property.
GParamSpec* MakeParamSpec(const kaleidos::EffectInfo& effect, const kaleidos::ParamInfo& param)
{
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_CONTROLLABLE |
                                                GST_PARAM_MUTABLE_PLAYING);
    // Static strings: the property definitions live as long as the classes, that is for good.
    const char* name = g_intern_string(PropertyName(param.name).c_str());
    const char* nick = g_intern_string(PropertyNick(param.name).c_str());
    const char* blurb = g_intern_string(Blurb(param).c_str());
    switch (param.kind) {
    case kaleidos::ParamKind::Flag:
        return g_param_spec_boolean(name, nick, blurb, param.defaultValue != 0, flags);
    case kaleidos::ParamKind::Enumeration:
        return g_param_spec_enum(name, nick, blurb, EnumType(effect, param), param.defaultValue, flags);
    case kaleidos::ParamKind::Color:
        return g_param_spec_uint(name, nick, blurb, 0, 0xFFFFFF, RgbFromColor(param.defaultValue), flags);
    case kaleidos::ParamKind::Integer:
        break;
    }
    gint minimum = G_MININT;
    gint maximum = G_MAXINT;
    // A fixed range is declared in full. A range that follows the frame, with minimum 0, is
    // declared as 0 to G_MAXINT, because the upper end is unknown until a size is negotiated; with
    // a negative minimum both ends stay open.
    if (param.clamped && !param.frameDependent) {
        minimum = param.minimum;
        maximum = param.maximum;
    } else if (param.clamped && param.minimum >= 0) {
        // The upper end follows the frame; the lower end is fixed unless it
        // follows the frame too (the map offsets run from 1 - W).
        minimum = param.minimum;
    }
    return g_param_spec_int(name, nick, blurb, minimum, maximum, param.defaultValue, flags);
}

// Expects `value` to be already initialised to the property's type, as GObject does before calling
// GetProperty.
void StoredToValue(const kaleidos::ParamInfo& param, int32_t stored, GValue* value)
{
    switch (param.kind) {
    case kaleidos::ParamKind::Flag:
        g_value_set_boolean(value, stored > 0);
        return;
    case kaleidos::ParamKind::Enumeration:
        g_value_set_enum(value, stored);
        return;
    case kaleidos::ParamKind::Color:
        g_value_set_uint(value, RgbFromColor(stored));
        return;
    case kaleidos::ParamKind::Integer:
        g_value_set_int(value, stored);
        return;
    }
}

// The counterpart of StoredToValue for writes: a true flag is stored as 1, and a colour is turned
// back from its RGB property form.
int32_t ValueToStored(const kaleidos::ParamInfo& param, const GValue* value)
{
    switch (param.kind) {
    case kaleidos::ParamKind::Flag:
        return g_value_get_boolean(value) ? 1 : 0;
    case kaleidos::ParamKind::Enumeration:
        return g_value_get_enum(value);
    case kaleidos::ParamKind::Color:
        return ColorFromRgb(g_value_get_uint(value));
    case kaleidos::ParamKind::Integer:
        break;
    }
    return g_value_get_int(value);
}

}  // namespace kaleidos_gst
