// The Aging effect as every part of the system sees it.
#pragma once
#include "effects/EffectDescription.h"

// Colour modes of the movie-colour pass.
enum MOVIE_COLORS : LONG {
    // The values are powers of two, but the table offers them as single choices. COLOR_ALL is a
    // mode of its own, not the sum of the three channels, which would be 14.
    COLOR_ALL = 1,
    COLOR_CH1 = 2,
    COLOR_CH2 = 4,
    COLOR_CH3 = 8,
    COLOR_LUMINANCE = 16,
};

// Where the colour of dust and pits comes from.
enum NOISE_COLORS : LONG {
    // No member is 0, and combinations are not choices: a 3 matches nothing in kNoiseColors and so
    // counts as the row's default, NOISE_ORIGINAL.
    NOISE_RANDOM = 1,
    NOISE_ORIGINAL = 2,
    NOISE_CUSTOM = 4,
};

namespace kaleidos_desc {
namespace aging {
// These values index kParams, so both lists must keep the same order: MaximumScratches is 8 here
// and must be the ninth entry there. The number written in a table entry is one higher than its
// index, as with MovieColors, 5 here and 6 there. The enum is unscoped so that its names convert
// to uint8_t in the order arrays without casts.
enum Row : uint8_t {
    Enabled,
    Left,
    Top,
    Right,
    Bottom,
    MovieColors,
    EnableMovieColors,
    EnableScratches,
    MaximumScratches,
    ScratchHeight,
    EnableDust,
    RandomDust,
    RandomDustDensity,
    DustDensity,
    AlwaysAddDust,
    DustColor,
    EnablePits,
    RandomPits,
    RandomPitsDensity,
    PitsDensity,
    AlwaysAddPits,
    DustColorType,
    // Stands apart from Enabled and the edges because its table entry comes between the two colour
    // types; moving it alone would shift DustColorType or PitsColorType onto the wrong entry.
    EffectAreaEnabled,
    PitsColorType,
    PitsColor,
};

// The MovieColors row ignores values that are not listed here, so a new mode has to be added to
// this list as well as to the enum.
inline constexpr EnumValue kMovieColors[] = {
    {"COLOR_ALL", COLOR_ALL}, {"COLOR_CH1", COLOR_CH1}, {"COLOR_CH2", COLOR_CH2},
    {"COLOR_CH3", COLOR_CH3}, {"COLOR_LUMINANCE", COLOR_LUMINANCE},
};
// Shared by the dust and pits rows, so an added or removed choice affects both.
inline constexpr EnumValue kNoiseColors[] = {
    {"NOISE_RANDOM", NOISE_RANDOM}, {"NOISE_ORIGINAL", NOISE_ORIGINAL}, {"NOISE_CUSTOM", NOISE_CUSTOM}};

// The colours dust and pits have when their colour option is the original.
inline constexpr LONG kOriginalDustColor = 0x10101010;
// 0xC0C0C0C0 is above the largest LONG, 0x7FFFFFFF, so the cast is needed and the stored value is
// negative, -1061109568. The dust colour fits without one. Both repeat a single byte, so they read
// the same in any channel order.
inline constexpr LONG kOriginalPitsColor = static_cast<LONG>(0xC0C0C0C0u);

// Looked up by Row, as in kParams[Row::MaximumScratches].maximum, so a new entry must go in at the
// position of its enumerator. Densities count in tens: the default of 1 stands for 10 grains or
// pits per frame and the maximum of 100 for 1000.
inline constexpr Param kParams[] = {
    EnabledRow("Aging_Enabled"),
    kLeftRow,
    kTopRow,
    kRightRow,
    kBottomRow,
    Choice("MovieColors", 6, "Movie_colors", COLOR_ALL, "MOVIE_COLORS", kMovieColors, OtherValue::Ignored,
           "Tone of the old-movie colours: all channels, one channel as grey, or the luminance as grey."),
    Flag("EnableMovieColors", 7, "Enable_movie_colors", true, "Apply old-style movie colors (Colored or B&W)."),
    Flag("EnableScratches", 8, "Enable_scratching", true, "Add scratches to the movie."),
    Clamped("MaximumScratches", 9, "Maximum_scratches", 2, 0, 100, "Maximum number of scratches to add per frame."),
    FrameBound("ScratchHeight", 10, "Scratch_height", 1600, {Axis::Height, 0, 1, 1, 0},
               "Length of a scratch in rows, at most the frame height."),
    Flag("EnableDust", 11, "Enable_dust", true, "Add dust to the movie."),
    Flag("RandomDust", 12, "Random_dust", true,
         "Adds dust in random bursts, with a random number of grains in the original colour."),
    Flag("RandomDustDensity", 13, "Enable_dust_density", true,
         "Chooses the number of dust grains at random instead of from DustDensity."),
    Clamped("DustDensity", 14, "Dust_density", 1, 0, 100, "Dust grains per frame, in tens."),
    Flag("AlwaysAddDust", 15, "Always_dust", false, "Check to apply dust effect to all frames."),
    Color("DustColor", 16, "RGB_dust", kOriginalDustColor, "Colour of the dust when its colour option is custom."),
    Flag("EnablePits", 17, "Enable_pits", true, "Add pits to the movie."),
    Flag("RandomPits", 18, "Random_pits", true,
         "Adds pits in random bursts, with a random number of pits in the original colour."),
    Flag("RandomPitsDensity", 19, "Enable_pits_density", true,
         "Chooses the number of pits at random instead of from PitsDensity."),
    Clamped("PitsDensity", 20, "Pits_density", 1, 0, 100, "Pits per frame, in tens."),
    Flag("AlwaysAddPits", 21, "Always_pits", false, "Check to apply pits effect to all frames."),
    Choice("DustColorType", 22, "Dust_color_option", NOISE_ORIGINAL, "NOISE_COLORS", kNoiseColors,
           OtherValue::MeansDefault,
           "Where the dust colour comes from: random, the original dark grey, or DustColor."),
    EffectAreaRow(23),
    Choice("PitsColorType", 24, "Pits_color_option", NOISE_ORIGINAL, "NOISE_COLORS", kNoiseColors,
           OtherValue::MeansDefault,
           "Where the pit colour comes from: random, the original light grey, or PitsColor."),
    Color("PitsColor", 25, "RGB_pits", kOriginalPitsColor, "Colour of the pits when their colour option is custom."),
};
// Holds each of the 25 rows exactly once, the twelve on/off rows first and then the edges,
// numbers, colours and choices. It is independent of the Row order, so a new row must be added
// here separately.
inline constexpr uint8_t kStoredOrder[] = {
    Enabled,         EffectAreaEnabled, EnableMovieColors, EnableScratches, EnablePits,    EnableDust,
    RandomDust,      RandomDustDensity, AlwaysAddDust,     RandomPits,      RandomPitsDensity, AlwaysAddPits,
    Left,            Top,               Right,             Bottom,          MovieColors,   MaximumScratches,
    ScratchHeight,   DustDensity,       PitsDensity,       DustColor,       PitsColor,     DustColorType,
    PitsColorType,
};
// Holds the same 25 rows and agrees with kStoredOrder for the first 16 only. After that
// MovieColors moves from 17th to 23rd place and PitsColorType comes before DustColorType, so the
// two arrays cannot stand in for each other.
inline constexpr uint8_t kPageOrder[] = {
    Enabled,       EffectAreaEnabled, EnableMovieColors, EnableScratches, EnablePits,  EnableDust,
    RandomDust,    RandomDustDensity, AlwaysAddDust,     RandomPits,      RandomPitsDensity, AlwaysAddPits,
    Left,          Top,               Right,             Bottom,          MaximumScratches,  ScratchHeight,
    DustDensity,   PitsDensity,       DustColor,         PitsColor,       MovieColors,   PitsColorType,
    DustColorType,
};
}  // namespace aging

// CQAgingFilter takes this object as a template argument of its base, so it has to remain a
// compile-time constant. The designated initialisers must follow the order in which Effect
// declares its members. keepsHistory fits the filter's scratches, which carry over from one frame
// to the next.
inline constexpr Effect kAging{
    .name = "aging",
    .title = "Aging",
    .displayName = "QUIL Video EFX Aging Filter",
    .settingsKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\Aging",
    .interfaceName = "IQMVAging",
    .coclassName = "QMVAging",
    .idBlock = 0,
    .dialogId = 101,
    .titleStringId = 102,
    // The pit pass takes remainders by width - 1 and height - 1.
    .minWidth = 2,
    .minHeight = 2,
    .params = aging::kParams,
    .storedOrder = aging::kStoredOrder,
    .pageOrder = aging::kPageOrder,
    .summary = "Makes video look like worn film with movie colours, scratches, pits and dust.",
    .keepsHistory = true,
};
// Runs at compile time, so a description that fails the check stops the build of every source file
// that includes this header.
static_assert(IsWellFormed(kAging));
}  // namespace kaleidos_desc

// The effect's ids by the names the module and its clients use.
inline constexpr CLSID CLSID_QMVAging = kaleidos_desc::kAging.Clsid();
// Computed from kAging like the other ids, not written out. A change that alters the result gives
// the class a new identity, and clients that ask for the earlier id no longer find it.
inline constexpr CLSID CLSID_QMVAgingPropertyPage = kaleidos_desc::kAging.PageClsid();
inline constexpr CLSID CLSID_QMVAgingAbout = kaleidos_desc::kAging.AboutClsid();
// Under COM rules an interface id stands for one fixed method layout, so adding, removing or
// reordering methods of IQMVAging calls for a new id.
inline constexpr IID IID_IQMVAging = kaleidos_desc::kAging.Iid();
