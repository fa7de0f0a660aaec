/*
 * Builds the list of slots a host sees for an effect and converts values between the host's
 * fractions and the effect's integers, enumeration values, packed colours and pixel edges. SlotsOf
 * sorts the parameters by name and kind, and MakeSlot gives each its text and default using the
 * same conversions that later serve host values. Conversions from fractions go through Unit, so
 * NaN and out-of-range input is clamped before any cast to an integer. The seek detector is
 * separate and keeps its own state from one frame time to the next.
 */
#include "plugins/frei0r/params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kaleidos::frei0r {
namespace {

bool IsAreaEdge(const std::string& name)
{
    return name == "Left" || name == "Top" || name == "Right" || name == "Bottom";
}
bool IsHorizontalEdge(const std::string& name) { return name == "Left" || name == "Right"; }

// Clamps to [0, 1]; infinities end up at the nearer bound.
double Unit(double x)
{
    if (!(x > 0)) return 0;  // NaN too
    return x < 1 ? x : 1;
}

std::string ColorText(int32_t c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colorRed(c), colorGreen(c), colorBlue(c));
    return text;
}

std::string Explain(const ParamInfo& p, SlotKind kind)
{
    std::string text = p.name;
    switch (kind) {
    case SlotKind::Flag:
        text += ", default " + std::string(p.defaultValue ? "on" : "off");
        break;
    case SlotKind::Integer:
        if (p.frameDependent)
            text += ", " + std::to_string(p.minimum) + " up to a bound set by the frame size, default " +
                    std::to_string(p.defaultValue);
        else
            text += ", " + std::to_string(p.minimum) + ".." + std::to_string(p.maximum) + ", default " +
                    std::to_string(p.defaultValue);
        break;
    case SlotKind::Enumeration: {
        text += ", one of";
        const size_t n = p.values.size();
        for (size_t i = 0; i < n; ++i) {
            char step[32];
            // Shows the fraction to enter for each name, so three values read 0, 0.5 and 1. The
            // formula must stay that of FractionFromEnumeration.
            std::snprintf(step, sizeof step, "%.4g", n > 1 ? double(i) / double(n - 1) : 0.0);
            text += (i ? ", " : " ") + p.values[i].name + " (" + step + ")";
        }
        for (const EnumValue& v : p.values)
            if (v.value == p.defaultValue) text += ", default " + v.name;
        break;
    }
    case SlotKind::Color:
        text += ", default " + ColorText(p.defaultValue);
        break;
    case SlotKind::AreaEdge:
        text += std::string(", fraction of the frame ") + (IsHorizontalEdge(p.name) ? "width" : "height") +
                " from the " + (IsHorizontalEdge(p.name) ? "left" : "top");
        break;
    }
    if (!p.help.empty()) text += ": " + p.help;
    return text;
}

Slot MakeSlot(const ParamInfo& p, SlotKind kind)
{
    Slot s;
    s.kind = kind;
    s.name = p.name;
    // Points into the effect's own params, so the effect must outlive the slot and its params must
    // not be reallocated.
    s.param = &p;
    s.explanation = Explain(p, kind);
    switch (kind) {
    case SlotKind::Flag:
        s.defaultValue = p.defaultValue ? 1.0 : 0.0;
        break;
    case SlotKind::Integer:
        s.defaultValue = FractionFromInteger(p.defaultValue, p.minimum, p.maximum);
        break;
    case SlotKind::Enumeration:
        s.defaultValue = FractionFromEnumeration(p.defaultValue, p.values);
        break;
    // The default stays 0 here because a colour does not fit one double; users of the slot read
    // param->defaultValue instead.
    case SlotKind::Color:
        break;
    case SlotKind::AreaEdge:
        // A fresh area covers the whole frame: the far edges at 1.
        s.defaultValue = (p.name == "Right" || p.name == "Bottom") ? 1.0 : 0.0;
        break;
    }
    return s;
}

SlotKind KindOf(const ParamInfo& p)
{
    switch (p.kind) {
    case ParamKind::Flag: return SlotKind::Flag;
    case ParamKind::Enumeration: return SlotKind::Enumeration;
    case ParamKind::Color: return SlotKind::Color;
    case ParamKind::Integer: break;
    }
    return SlotKind::Integer;
}

}  // namespace

// The position in the returned list is the index by which a host addresses a parameter, so
// changing the order renumbers the parameters. Names are tested before kinds: an edge becomes an
// AreaEdge slot whatever its ParamKind.
std::vector<Slot> SlotsOf(const EffectInfo& effect)
{
    std::vector<Slot> own, area;
    const ParamInfo* enabled = nullptr;
    const ParamInfo* areaEnabled = nullptr;
    for (const ParamInfo& p : effect.params) {
        if (p.name == "Enabled")
            enabled = &p;
        else if (p.name == "EffectAreaEnabled")
            areaEnabled = &p;
        else if (IsAreaEdge(p.name))
            area.push_back(MakeSlot(p, SlotKind::AreaEdge));
        else
            own.push_back(MakeSlot(p, KindOf(p)));
    }
    std::vector<Slot> slots = std::move(own);
    if (areaEnabled) slots.push_back(MakeSlot(*areaEnabled, SlotKind::Flag));
    slots.insert(slots.end(), area.begin(), area.end());
    if (enabled) slots.push_back(MakeSlot(*enabled, SlotKind::Flag));
    return slots;
}

int32_t IntegerFromFraction(double x, int32_t minimum, int32_t maximum)
{
    if (maximum <= minimum) return minimum;
    const double span = double(maximum) - double(minimum);
    // Doubles hold every int32_t and any span between two of them exactly. For 10..160, 0.5 gives
    // 10 + 75 = 85.
    return static_cast<int32_t>(double(minimum) + std::nearbyint(Unit(x) * span));
}

double FractionFromInteger(int32_t value, int32_t minimum, int32_t maximum)
{
    if (maximum <= minimum) return 0;
    return Unit((double(value) - double(minimum)) / (double(maximum) - double(minimum)));
}

int32_t EnumerationFromFraction(double x, const std::vector<EnumValue>& values)
{
    // Without this check size() - 1 would wrap around for an empty list.
    if (values.empty()) return 0;
    const size_t last = values.size() - 1;
    // Rounds to the nearest step: with three values, 0.4 * 2 = 0.8 selects index 1.
    const auto i = static_cast<size_t>(std::nearbyint(Unit(x) * double(last)));
    return values[std::min(i, last)].value;
}

double FractionFromEnumeration(int32_t value, const std::vector<EnumValue>& values)
{
    // The first match wins; a value not in the list maps to 0, the first entry.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].value == value) return values.size() > 1 ? double(i) / double(values.size() - 1) : 0.0;
    return 0;
}

int32_t ColorFromComponents(float r, float g, float b)
{
    // Clamping keeps the result within 0..255, so the cast to a byte loses nothing; 1.0 gives 255.
    auto byte = [](float v) { return static_cast<uint8_t>(std::nearbyint(Unit(v) * 255.0)); };
    return packColor(byte(r), byte(g), byte(b));
}

void ComponentsFromColor(int32_t color, float* r, float* g, float* b)
{
    *r = float(colorRed(color)) / 255.0f;
    *g = float(colorGreen(color)) / 255.0f;
    *b = float(colorBlue(color)) / 255.0f;
}

int32_t EdgeFromFraction(double x, int32_t size)
{
    // A negative size counts as 0. For a width of 1920, 0.25 gives pixel 480.
    return static_cast<int32_t>(std::nearbyint(Unit(x) * double(std::max(size, 0))));
}

double FractionFromEdge(int32_t edge, int32_t size) { return size > 0 ? Unit(double(edge) / double(size)) : 0.0; }

bool SeekDetector::Restarted(double time)
{
    // Leaves the state untouched, so the next finite time is still compared with the last finite
    // one.
    if (!std::isfinite(time)) return false;
    if (!m_seen) {
        m_seen = true;
        m_last = time;
        return false;
    }
    const double step = time - m_last;
    // Stored before the verdict, so after a jump the following frame is measured from the new
    // position and is not reported again.
    m_last = time;
    if (step < 0) return true;
    // A repeated time is no restart, and must not reach the interval, where 0 means not yet
    // learnt.
    if (step == 0) return false;
    // The first forward step cannot be judged, as there is no interval yet. After times 0, 0.04
    // and 0.08 the interval is about 0.04, so a step to 1.0 exceeds 0.16 and counts as a restart.
    if (m_interval > 0 && step > kJumpIntervals * m_interval) return true;
    // Keeping the smallest step stops one skipped frame from widening the threshold.
    m_interval = m_interval > 0 ? std::min(m_interval, step) : step;
    return false;
}

}  // namespace kaleidos::frei0r
