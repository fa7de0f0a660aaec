// Identifiers of the module. All of its own CLSIDs, IIDs and the type library
// ID share the last four groups and differ in the first: with the type library
// at B, the effect with id block k owns B + 4k + 1 (filter), + 2 (property
// page), + 3 (About page) and + 4 (automation interface).
//
// The seven effects own blocks 0 to 6, their positions in the factory-template
// table; each effect's description names its block. The common interfaces sit at B + 32, B + 324 and B + 683, inside
// blocks 7, 80 and 170. A new effect takes the lowest block that BlockIsFree
// allows and no other effect owns (8 for an eighth effect); no existing id
// ever moves, since stored settings, registrations and scripts name them.
#pragma once
#include <initializer_list>

#include "platform/com/guid.h"

namespace kaleidos_ids {
inline constexpr uint32_t kBase = 0x4C7A2100;

constexpr GUID FromBase(uint32_t offset)
{
    return GUID{kBase + offset, 0x9E3B, 0x4D61, {0xA5, 0xC8, 0x2F, 0x07, 0xB9, 0x1D, 0x6E, 0x43}};
}

constexpr GUID Filter(uint32_t block) { return FromBase(4 * block + 1); }
constexpr GUID PropertyPage(uint32_t block) { return FromBase(4 * block + 2); }
constexpr GUID AboutPage(uint32_t block) { return FromBase(4 * block + 3); }
constexpr GUID Interface(uint32_t block) { return FromBase(4 * block + 4); }

// Offsets from the base of the ids that belong to no effect.
inline constexpr uint32_t kCommon1Offset = 32;
inline constexpr uint32_t kCommonOffset = 324;
inline constexpr uint32_t kAVBaseOffset = 683;

// Whether block k's four ids stay clear of the common interfaces' ids.
constexpr bool BlockIsFree(uint32_t block)
{
    for (uint32_t offset : {kCommon1Offset, kCommonOffset, kAVBaseOffset})
        if (offset >= 4 * block + 1 && offset <= 4 * block + 4) return false;
    return true;
}
}  // namespace kaleidos_ids

inline constexpr GUID LIBID_QMVKaleidosLib = kaleidos_ids::FromBase(0);

inline constexpr IID IID_IQMMCommon1 = kaleidos_ids::FromBase(kaleidos_ids::kCommon1Offset);
inline constexpr IID IID_IQMMCommon = kaleidos_ids::FromBase(kaleidos_ids::kCommonOffset);
inline constexpr IID IID_IQMAVBase = kaleidos_ids::FromBase(kaleidos_ids::kAVBaseOffset);

// The module's own filter category, outside the base.
inline constexpr GUID CLSID_QWMMVideoProcessorsCategory{
    0x6B1D3F80, 0x2C4E, 0x4A97, {0xB8, 0xD5, 0x0E, 0x9F, 0x71, 0xA3, 0xC2, 0x64}};
