// How an effect's parameters appear to frei0r hosts: every value a host
// passes is a double in [0, 1] (or a colour), so integers, enumerations and
// the effect area are mapped onto their real ranges here, once for the
// plugins and the Kdenlive descriptions alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <kaleidos/host.h>

namespace kaleidos::frei0r {

enum class SlotKind {
    Flag,         // F0R_PARAM_BOOL
    Integer,      // F0R_PARAM_DOUBLE, linear over the put's range, rounded
    Enumeration,  // F0R_PARAM_DOUBLE, evenly spaced steps
    Color,        // F0R_PARAM_COLOR
    AreaEdge,     // F0R_PARAM_DOUBLE, a fraction of the frame width or height
};

// One frei0r parameter and the effect parameter behind it.
struct Slot {
    SlotKind kind = SlotKind::Integer;
    std::string name;         // frei0r parameter name (the automation name)
    std::string explanation;  // "Refraction, 10..160, default 20: ..."
    const ParamInfo* param = nullptr;
    double defaultValue = 0;  // mapped default (flags, integers, enumerations, edges)
};

// The frei0r parameters of `effect`: its own parameters in DISPID order,
// then the effect area (flag and four edges) and Enabled. The edges are four
// doubles rather than two positions because MLT passes no position
// parameters to frei0r plugins.
std::vector<Slot> SlotsOf(const EffectInfo& effect);

// [0, 1] to a value of the range and back; NaN counts as 0.
int32_t IntegerFromFraction(double x, int32_t minimum, int32_t maximum);
double FractionFromInteger(int32_t value, int32_t minimum, int32_t maximum);
int32_t EnumerationFromFraction(double x, const std::vector<EnumValue>& values);
double FractionFromEnumeration(int32_t value, const std::vector<EnumValue>& values);
// Colour components in [0, 1] to the packed stored form and back.
int32_t ColorFromComponents(float r, float g, float b);
void ComponentsFromColor(int32_t color, float* r, float* g, float* b);
// An edge's fraction of `size` to pixels and back.
int32_t EdgeFromFraction(double x, int32_t size);
double FractionFromEdge(int32_t edge, int32_t size);

// Tells from the times a host passes to update when playback restarted: time
// going back, or jumping ahead by more than a few frame intervals. The
// interval is learnt from the times themselves, since hosts differ in unit
// (MLT passes seconds, FFmpeg milliseconds).
class SeekDetector {
public:
    static constexpr double kJumpIntervals = 4.0;
    // True when the frame at `time` does not follow the previous one.
    bool Restarted(double time);

private:
    bool m_seen = false;
    double m_last = 0;
    double m_interval = 0;  // the smallest forward step seen, 0 until one is
};

}  // namespace kaleidos::frei0r
