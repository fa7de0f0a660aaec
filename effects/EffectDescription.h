// The shape of an effect's description: who the effect is (names, settings
// key, class ids, dialog, minimum frame size) and one row per parameter
// (automation name, DISPID, stored key, kind, default, range, help).
//
// Each effect writes its description once, in effects/<Effect>Description.h;
// effects/Descriptions.h lists them all. The serializers, the puts, the type
// library, the pages, the factory templates and the host programs read them.
// Only the standard library and the platform's plain types are included, so
// a host program can use the descriptions without linking the module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "frame/ModuleIds.h"
#include "platform/com/types.h"

namespace kaleidos_desc {

enum class Kind : uint8_t {
    Flag,         // VARIANT_BOOL on the interface; 0 or 1 in the field and the store
    Integer,      // long
    Enumeration,  // one of `values`
    Color,        // packed COLORREF 0x00BBGGRR, stored unchanged
};

// What an enumeration's put does with a value that is not one of its own.
enum class OtherValue : uint8_t {
    Ignored,      // the put leaves the field as it was
    MeansDefault, // the put stores the default
};

struct EnumValue {
    const char* name;  // the type library's name: "COLOR_ALL"
    LONG value;
};

// Which frame extent a frame-dependent range follows.
enum class Axis : uint8_t { None, Width, Height };

// A range that follows the frame: minimum = minScale * E + minOffset and
// maximum = maxScale * E + maxOffset, E the frame width or height in rows.
struct FrameRange {
    Axis axis = Axis::None;
    int8_t minScale = 0;
    LONG minOffset = 0;
    int8_t maxScale = 0;
    LONG maxOffset = 0;
};

struct Range {
    LONG minimum;
    LONG maximum;
};

// Frame geometry before the first connection.
inline constexpr LONG kDefaultFrameWidth = 1600;
inline constexpr LONG kDefaultFrameHeight = 1600;

struct Param {
    const char* name;  // automation name: "Refraction"
    DISPID dispid;
    const char* key;   // stored settings key: "Keep_Original_Surroundings"
    Kind kind;
    LONG defaultValue;
    // The range the put clamps to, when `clamped` and the range is fixed.
    LONG minimum = 0;
    LONG maximum = 0;
    bool clamped = false;
    FrameRange frame{};  // axis None: the range does not depend on the frame
    std::span<const EnumValue> values{};  // enumerations
    const char* typeName = nullptr;       // enumerations: the type library's alias
    OtherValue other = OtherValue::Ignored;
    const char* help = "";  // one sentence

    constexpr bool FrameDependent() const { return frame.axis != Axis::None; }
};

// A frame-dependent range for a frame of `width` x `height` (height in rows, >= 0).
constexpr Range RangeAt(const FrameRange& f, LONG width, LONG height)
{
    const int64_t e = f.axis == Axis::Width ? width : height;
    return {static_cast<LONG>(f.minScale * e + f.minOffset), static_cast<LONG>(f.maxScale * e + f.maxOffset)};
}

// The put's range for a frame of `width` x `height` (height in rows, >= 0).
// For a fixed range the frame does not matter.
constexpr Range RangeAt(const Param& p, LONG width, LONG height)
{
    if (!p.FrameDependent()) return {p.minimum, p.maximum};
    return RangeAt(p.frame, width, height);
}

// Whether `value` is one of an enumeration's values.
constexpr bool IsValueOf(const Param& p, LONG value)
{
    for (const EnumValue& v : p.values)
        if (v.value == value) return true;
    return false;
}

// Positions of rows in an effect's parameter list, for the orders that
// differ from the DISPID order.
using RowOrder = std::span<const uint8_t>;

struct Effect {
    const char* name;          // as the command takes it: "glasstile"
    const char* title;         // "Glass Tile"
    const char* displayName;   // the filter's name: "QUIL Video EFX Glass Tile Filter"
    const char* settingsKey;   // per-user registry key of the stored settings
    const char* interfaceName; // "IQMVGlassTile"
    const char* coclassName;   // "QMVGlassTile"
    uint32_t idBlock;          // the block of four ids the effect owns (frame/ModuleIds.h)
    int dialogId;              // the property page's dialog template
    int titleStringId;         // the property page's title string
    LONG minWidth;             // smallest frame the input accepts; a minimum
    LONG minHeight;            // above 1 also refuses top-down frames
    std::span<const Param> params;  // in DISPID order, as the interface's methods
    RowOrder storedOrder;           // the serializer's key order: the binary format
    RowOrder pageOrder;             // the page record: flags first, then values
    const char* summary = "";       // what the effect does, in one line
    bool keepsHistory = false;      // a frame depends on the frames before it

    constexpr GUID Clsid() const { return kaleidos_ids::Filter(idBlock); }
    constexpr GUID PageClsid() const { return kaleidos_ids::PropertyPage(idBlock); }
    constexpr GUID AboutClsid() const { return kaleidos_ids::AboutPage(idBlock); }
    constexpr GUID Iid() const { return kaleidos_ids::Interface(idBlock); }

    // The row of the parameter `automationName`, or -1.
    constexpr int IndexOf(std::string_view automationName) const
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (automationName == params[i].name) return static_cast<int>(i);
        return -1;
    }
    constexpr const Param* Find(std::string_view automationName) const
    {
        const int i = IndexOf(automationName);
        return i < 0 ? nullptr : &params[static_cast<size_t>(i)];
    }
    constexpr const Param* ByDispid(DISPID id) const
    {
        for (const Param& p : params)
            if (p.dispid == id) return &p;
        return nullptr;
    }
};

// ---- Rows -------------------------------------------------------------------

constexpr Param Flag(const char* name, DISPID id, const char* key, bool on, const char* help)
{
    return {.name = name, .dispid = id, .key = key, .kind = Kind::Flag, .defaultValue = on ? 1 : 0,
            .minimum = 0, .maximum = 1, .help = help};
}

constexpr Param Clamped(const char* name, DISPID id, const char* key, LONG value, LONG low, LONG high,
                        const char* help)
{
    return {.name = name, .dispid = id, .key = key, .kind = Kind::Integer, .defaultValue = value,
            .minimum = low, .maximum = high, .clamped = true, .help = help};
}

// A clamped integer whose range follows the frame; minimum and maximum are
// the range at the default geometry.
constexpr Param FrameBound(const char* name, DISPID id, const char* key, LONG value, FrameRange range,
                           const char* help)
{
    Param p{.name = name, .dispid = id, .key = key, .kind = Kind::Integer, .defaultValue = value,
            .clamped = true, .frame = range, .help = help};
    const Range r = RangeAt(p, kDefaultFrameWidth, kDefaultFrameHeight);
    p.minimum = r.minimum;
    p.maximum = r.maximum;
    return p;
}

constexpr Param Choice(const char* name, DISPID id, const char* key, LONG value, const char* typeName,
                       std::span<const EnumValue> values, OtherValue other, const char* help)
{
    return {.name = name, .dispid = id, .key = key, .kind = Kind::Enumeration, .defaultValue = value,
            .values = values, .typeName = typeName, .other = other, .help = help};
}

constexpr Param Color(const char* name, DISPID id, const char* key, LONG value, const char* help)
{
    return {.name = name, .dispid = id, .key = key, .kind = Kind::Color, .defaultValue = value, .help = help};
}

// The common rows every effect has. Only the Enabled key, and on Aging the
// EffectAreaEnabled DISPID, differ between effects.
constexpr Param EnabledRow(const char* key)
{
    return Flag("Enabled", 1, key, true, "Applies the effect; when off, frames pass through unchanged.");
}
inline constexpr Param kLeftRow = FrameBound("Left", 2, "Left", 0, {Axis::Width, 0, 0, 1, -1},
                                             "First column of the effect area, in pixels from the left edge.");
inline constexpr Param kTopRow = FrameBound("Top", 3, "Top", 0, {Axis::Height, 0, 0, 1, -1},
                                            "First row of the effect area, in rows from the top of the picture.");
inline constexpr Param kRightRow = FrameBound("Right", 4, "Right", 1, {Axis::Width, 0, 1, 1, 0},
                                              "Column after the last column of the effect area.");
inline constexpr Param kBottomRow = FrameBound("Bottom", 5, "Bottom", 1, {Axis::Height, 0, 1, 1, 0},
                                               "Row after the last row of the effect area.");
constexpr Param EffectAreaRow(DISPID id = 6)
{
    return Flag("EffectAreaEnabled", id, "Effect_Area_Enabled", false,
                "Confines the effect to the effect area instead of the whole frame.");
}

// ---- Compile-time checks ------------------------------------------------------

constexpr bool Equal(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }

// Whether `row` is one of the rows every effect has.
constexpr bool IsCommonRow(const Param& row)
{
    for (const char* name : {"Enabled", "Left", "Top", "Right", "Bottom", "EffectAreaEnabled"})
        if (Equal(row.name, name)) return true;
    return false;
}

// True when `order` names each of `rows` rows exactly once.
constexpr bool NamesEveryRowOnce(RowOrder order, size_t rows)
{
    if (order.size() != rows) return false;
    for (size_t r = 0; r < rows; ++r) {
        size_t seen = 0;
        for (uint8_t i : order) seen += i == r ? 1 : 0;
        if (seen != 1) return false;
    }
    return true;
}

// DISPIDs rise with the rows, the common rows are all there, every
// enumeration names its values and default, and both orders are complete.
constexpr bool IsWellFormed(const Effect& e)
{
    if (e.params.size() > 255) return false;
    for (size_t i = 1; i < e.params.size(); ++i)
        if (e.params[i].dispid <= e.params[i - 1].dispid) return false;
    size_t common = 0;
    for (size_t i = 0; i < e.params.size(); ++i) {
        common += IsCommonRow(e.params[i]) ? 1 : 0;
        for (size_t j = 0; j < i; ++j)
            if (Equal(e.params[i].name, e.params[j].name) || Equal(e.params[i].key, e.params[j].key)) return false;
    }
    if (common != 6) return false;
    for (const Param& p : e.params) {
        if (p.clamped && !p.FrameDependent() && (p.minimum > p.maximum || p.defaultValue < p.minimum ||
                                                 p.defaultValue > p.maximum))
            return false;
        if (p.kind == Kind::Enumeration) {
            bool hasDefault = false;
            for (const EnumValue& v : p.values) hasDefault = hasDefault || v.value == p.defaultValue;
            if (!hasDefault || !p.typeName) return false;
        }
        if (*p.help == '\0') return false;
    }
    if (!NamesEveryRowOnce(e.storedOrder, e.params.size()) || !NamesEveryRowOnce(e.pageOrder, e.params.size()))
        return false;
    // The page record holds its flags first.
    for (size_t i = 1; i < e.pageOrder.size(); ++i)
        if (e.params[e.pageOrder[i]].kind == Kind::Flag && e.params[e.pageOrder[i - 1]].kind != Kind::Flag)
            return false;
    return e.minWidth >= 1 && e.minHeight >= 1;
}

}  // namespace kaleidos_desc
