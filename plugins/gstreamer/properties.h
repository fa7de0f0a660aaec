// Effect parameters as GObject properties: GStreamer's names, types, ranges
// and the conversions between property values and the values the effect stores.
#pragma once
#include <glib-object.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kaleidos/host.h"

namespace kaleidos_gst {

// "KeepOriginalSurroundings" -> "keep-original-surroundings", "XOffset" -> "x-offset".
std::string PropertyName(std::string_view automationName);
// "KeepOriginalSurroundings" -> "Keep Original Surroundings".
std::string PropertyNick(std::string_view automationName);
// "Glass Tile" -> "GlassTile".
std::string TypeNamePart(std::string_view title);

// The property of one effect parameter: readable, writable, controllable and
// mutable while playing. Enumerations get a GEnum type of their own.
GParamSpec* MakeParamSpec(const kaleidos::EffectInfo& effect, const kaleidos::ParamInfo& param);

// Colours are 0xRRGGBB on the property and packed 0x00BBGGRR in the effect.
constexpr guint RgbFromColor(int32_t color) noexcept
{
    return guint(kaleidos::colorRed(color)) << 16 | guint(kaleidos::colorGreen(color)) << 8 |
           guint(kaleidos::colorBlue(color));
}
constexpr int32_t ColorFromRgb(guint rgb) noexcept
{
    return kaleidos::packColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// The stored value of `param` as the property value and back.
void StoredToValue(const kaleidos::ParamInfo& param, int32_t stored, GValue* value);
int32_t ValueToStored(const kaleidos::ParamInfo& param, const GValue* value);

}  // namespace kaleidos_gst
