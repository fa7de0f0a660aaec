// Identifiers of the module. All of its own CLSIDs, IIDs and the type library
// ID share the last four groups and differ in the first: with the type library
// at B, the effect at table position k owns B + 4k + 1 (filter), + 2 (property
// page), + 3 (About page) and + 4 (automation interface).
#pragma once
#include "platform/com/guid.h"

namespace kaleidos_ids {
inline constexpr uint32_t kBase = 0x4C7A2100;

constexpr GUID FromBase(uint32_t offset)
{
    return GUID{kBase + offset, 0x9E3B, 0x4D61, {0xA5, 0xC8, 0x2F, 0x07, 0xB9, 0x1D, 0x6E, 0x43}};
}

// Positions in the factory-template table, which fix the identifiers.
enum EffectIndex : uint32_t {
    kAging = 0,
    kRain = 1,
    kDizzy = 2,
    kGlassTile = 3,
    kLens = 4,
    kMaze = 5,
    kBumpMap = 6,
};

constexpr GUID Filter(EffectIndex k) { return FromBase(4 * k + 1); }
constexpr GUID PropertyPage(EffectIndex k) { return FromBase(4 * k + 2); }
constexpr GUID AboutPage(EffectIndex k) { return FromBase(4 * k + 3); }
constexpr GUID Interface(EffectIndex k) { return FromBase(4 * k + 4); }
}  // namespace kaleidos_ids

inline constexpr GUID LIBID_QMVKaleidosLib = kaleidos_ids::FromBase(0);

inline constexpr CLSID CLSID_QMVAging = kaleidos_ids::Filter(kaleidos_ids::kAging);
inline constexpr CLSID CLSID_QMVRain = kaleidos_ids::Filter(kaleidos_ids::kRain);
inline constexpr CLSID CLSID_QMVDizzy = kaleidos_ids::Filter(kaleidos_ids::kDizzy);
inline constexpr CLSID CLSID_QMVGlassTile = kaleidos_ids::Filter(kaleidos_ids::kGlassTile);
inline constexpr CLSID CLSID_QMVLens = kaleidos_ids::Filter(kaleidos_ids::kLens);
inline constexpr CLSID CLSID_QMVMaze = kaleidos_ids::Filter(kaleidos_ids::kMaze);
inline constexpr CLSID CLSID_QMVBumpMap = kaleidos_ids::Filter(kaleidos_ids::kBumpMap);

inline constexpr CLSID CLSID_QMVAgingPropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kAging);
inline constexpr CLSID CLSID_QMVRainPropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kRain);
inline constexpr CLSID CLSID_QMVDizzyPropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kDizzy);
inline constexpr CLSID CLSID_QMVGlassTilePropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kGlassTile);
inline constexpr CLSID CLSID_QMVLensPropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kLens);
inline constexpr CLSID CLSID_QMVMazePropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kMaze);
inline constexpr CLSID CLSID_QMVBumpMapPropertyPage = kaleidos_ids::PropertyPage(kaleidos_ids::kBumpMap);

inline constexpr CLSID CLSID_QMVAgingAbout = kaleidos_ids::AboutPage(kaleidos_ids::kAging);
inline constexpr CLSID CLSID_QMVRainAbout = kaleidos_ids::AboutPage(kaleidos_ids::kRain);
inline constexpr CLSID CLSID_QMVDizzyAbout = kaleidos_ids::AboutPage(kaleidos_ids::kDizzy);
inline constexpr CLSID CLSID_QMVGlassTileAbout = kaleidos_ids::AboutPage(kaleidos_ids::kGlassTile);
inline constexpr CLSID CLSID_QMVLensAbout = kaleidos_ids::AboutPage(kaleidos_ids::kLens);
inline constexpr CLSID CLSID_QMVMazeAbout = kaleidos_ids::AboutPage(kaleidos_ids::kMaze);
inline constexpr CLSID CLSID_QMVBumpMapAbout = kaleidos_ids::AboutPage(kaleidos_ids::kBumpMap);

inline constexpr IID IID_IQMVAging = kaleidos_ids::Interface(kaleidos_ids::kAging);
inline constexpr IID IID_IQMVRain = kaleidos_ids::Interface(kaleidos_ids::kRain);
inline constexpr IID IID_IQMVDizzy = kaleidos_ids::Interface(kaleidos_ids::kDizzy);
inline constexpr IID IID_IQMVGlassTile = kaleidos_ids::Interface(kaleidos_ids::kGlassTile);
inline constexpr IID IID_IQMVLens = kaleidos_ids::Interface(kaleidos_ids::kLens);
inline constexpr IID IID_IQMVMaze = kaleidos_ids::Interface(kaleidos_ids::kMaze);
inline constexpr IID IID_IQMVBumpMap = kaleidos_ids::Interface(kaleidos_ids::kBumpMap);

inline constexpr IID IID_IQMMCommon1 = kaleidos_ids::FromBase(32);
inline constexpr IID IID_IQMMCommon = kaleidos_ids::FromBase(324);
inline constexpr IID IID_IQMAVBase = kaleidos_ids::FromBase(683);

// The module's own filter category, outside the base.
inline constexpr GUID CLSID_QWMMVideoProcessorsCategory{
    0x6B1D3F80, 0x2C4E, 0x4A97, {0xB8, 0xD5, 0x0E, 0x9F, 0x71, 0xA3, 0xC2, 0x64}};
