/*
 * Builds the seven effect property pages as constant tables at compile time. Small helpers turn
 * captions, ids and coordinates into fixed-size item arrays, Join concatenates these into one
 * array per page, and Page wraps that array with its size and font. Slider end labels are
 * generated from the parameter ranges in the effect descriptions, so the two cannot drift apart.
 * The templates keep pointers to their items and texts, which is why these all live in static
 * storage. The exported table at the end gives access to the pages in the descriptions' order.
 */
#include "resources/EffectPageDialogs.h"

#include <algorithm>
#include <array>

#include "resources/dialogs.h"

namespace {

using Item = DialogItemTemplate;

// WS_CHILD lets the page sit inside another window, DS_CONTROL lets keyboard navigation pass
// between that dialog and the page's controls, and DS_SETFONT says that the template names a font.
constexpr DWORD kPageStyle = WS_CHILD | DS_CONTROL | DS_SETFONT;
// Without WS_GROUP a radio button joins the group opened by an earlier control, so it has to
// follow its kRadioFirst in the item list.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
// Opens a radio group. Windows clears the other automatic radio buttons up to the next control
// with WS_GROUP, so each set of choices needs one of these at its head.
constexpr DWORD kRadioFirst = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;
// Group boxes start a group so that a radio group before them ends there.
constexpr DWORD kGroupBox = BS_GROUPBOX | WS_GROUP;
// Id for controls that have no id of their own, such as captions and group boxes. Several controls
// on a page share it, so it cannot be used to find one of them.
constexpr int kUnnamed = -1;

// Takes plain int coordinates so that callers can do arithmetic on them, then casts each to SHORT
// explicitly, because braced initialization rejects a narrowing conversion of a non-constant int.
// Positions and sizes are in dialog units and have to fit a SHORT.
constexpr Item Make(LPCSTR cls, int id, LPCSTR caption, int x, int y, int cx, int cy, DWORD style)
{
    return Item{cls, id, caption, static_cast<SHORT>(x), static_cast<SHORT>(y), static_cast<SHORT>(cx),
                static_cast<SHORT>(cy), style};
}
// A left-aligned text line with a fixed height of 8 units. Pass an id for a label that must be
// addressable on its own; the default leaves it unnamed.
constexpr Item Label(LPCSTR text, int x, int y, int cx, int id = kUnnamed)
{
    return Make(WC_STATICA, id, text, x, y, cx, 8, SS_LEFT);
}

// Concatenates item arrays of different lengths into one whose length is the sum of theirs.
// Argument order becomes item order, which in a dialog decides both the tab order and where
// WS_GROUP groups begin and end, so reordering the parts changes keyboard behaviour as well as the
// listing.
template <size_t... N>
constexpr auto Join(const std::array<Item, N>&... parts)
{
    std::array<Item, (N + ...)> out{};
    // The comma fold runs left to right, and at moves on by each part's length after its copy. For
    // Dizzy the enable box goes to 0, the group box to 1, and the two slider lines to 2 and 7, so
    // the next part starts at 12.
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    return out;
}

// Turns a braced list into an array that Join accepts, with the length deduced from the list. This
// lets a macro stand in the list without the caller stating how many items it expands to.
template <size_t N>
constexpr std::array<Item, N> Items(const Item (&items)[N])
{
    std::array<Item, N> out{};
    std::copy(items, items + N, out.begin());
    return out;
}

// The default position is the top left corner above the settings group. Aging passes 10, 12
// instead, because its box lies inside an outer group box.
constexpr std::array<Item, 1> EnableBox(int id, int x = 7, int y = 4)
{
    return {{Make(WC_BUTTONA, id, "&Enable", x, y, 38, 10, kCheckStyle)}};
}

// Columns of a slider line: caption, minimum label, slider, maximum label,
// value label.
struct Columns {
    // Each pair is a left edge and a width in dialog units, except that the names put the edge
    // first and the width under the Width suffix. The columns must not overlap: in kColumns the
    // slider runs from 67 to 67 + 144 = 211, and the maximum label starts at 212.
    int caption, captionWidth, min, minWidth, slider, sliderWidth, max, maxWidth, value, valueWidth;
};
// The value column ends at 227 + 16 = 243, inside the right edge at 245 of the 241-unit group
// boxes that start at 4.
constexpr Columns kColumns{10, 40, 52, 14, 67, 144, 212, 14, 227, 16};
// Widens the range labels from 14 to 22 units and the value from 16 to 20 while keeping the slider
// at 144. The value then ends at 265, inside Bump Map's group box, which reaches 266.
constexpr Columns kWideColumns{10, 40, 52, 22, 75, 144, 221, 22, 245, 20};

// The text and ids of one slider line, apart from its position. Initializers are positional, and
// the slider's own id sits between minId and the maximum text: Bump Map's X offset has 206 for the
// minimum label, 198 for the slider, 200 for the maximum label and 199 for the value.
struct Slider {
    LPCSTR caption;
    LPCSTR minText;
    int minId;
    int id;
    LPCSTR maxText;
    int maxId;
    int valueId;
    LPCSTR valueText;
};

// A number as label text, in static storage.
struct NumberText {
    // Twelve characters hold the longest LONG, "-2147483648", which is 11 characters, plus the
    // terminator. The zero fill supplies that terminator, so ToText does not write one.
    char text[12] = {};
};
// Collects the digits from the lowest up, then copies them out in reverse. For -180, digits
// receives 0, 8, 1 and the text becomes "-180". It is constexpr because the result goes into
// compile-time tables.
constexpr NumberText ToText(LONG value)
{
    NumberText t;
    char digits[11] = {};
    int n = 0;
    // Negating in 64 bits keeps the lowest LONG from overflowing, since its magnitude does not fit
    // a LONG.
    int64_t v = value < 0 ? -int64_t{value} : value;
    // The body runs at least once, so a value of 0 gives "0" rather than an empty label.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    int i = 0;
    if (value < 0) t.text[i++] = '-';
    while (n) t.text[i++] = digits[--n];
    return t;
}

// The minimum and maximum labels of a slider over a row's put range.
template <const kaleidos_desc::Param* Row>
struct RangeLabels {
    // Static members are needed because the items store a pointer to the text. A NumberText local
    // to Ranged would be gone by the time the table is used, whereas these last as long as the
    // program.
    static constexpr NumberText min = ToText(Row->minimum);
    static constexpr NumberText max = ToText(Row->maximum);
};
// Fills a Slider for a range that is fixed at compile time, leaving both end labels unnamed. Row
// is a template argument so that each parameter gets its own static pair of texts. The slider's id
// comes before the value label's id.
template <const kaleidos_desc::Param* Row>
constexpr Slider Ranged(LPCSTR caption, int id, int valueId, LPCSTR valueText)
{
    return {caption, RangeLabels<Row>::min.text, kUnnamed, id, RangeLabels<Row>::max.text, kUnnamed, valueId,
            valueText};
}

// One row of five items, ordered from left to right. The caption precedes the trackbar because
// Windows passes a static text's mnemonic on to the next control that can take the focus. Labels
// are 8 units high and the slider 12, so y + 2 centres them on it.
constexpr std::array<Item, 5> SliderLine(const Columns& c, int y, const Slider& s)
{
    return {{
        Label(s.caption, c.caption, y + 2, c.captionWidth),
        Label(s.minText, c.min, y + 2, c.minWidth, s.minId),
        Make(TRACKBAR_CLASSA, s.id, "", c.slider, y, c.sliderWidth, 12, kSliderStyle),
        Label(s.maxText, c.max, y + 2, c.maxWidth, s.maxId),
        Label(s.valueText, c.value, y + 2, c.valueWidth, s.valueId),
    }};
}

// Dizzy's lines carry the minimum and maximum labels above the slider ends.
constexpr std::array<Item, 5> SliderLineAbove(int y, const Slider& s)
{
    // Only the slider and maximum columns keep their meaning here. With no minimum column in the
    // way, the caption can widen to 52 units and end at 62, before the slider at 67. The maximum
    // label is set so that it ends level with the slider: 67 + 144 - 18 = 193, plus its width of
    // 18, gives 211.
    const Columns& c = kColumns;
    return {{
        Label(s.caption, c.caption, y + 10, c.captionWidth + 12),
        Label(s.minText, c.slider, y, 18, s.minId),
        Make(TRACKBAR_CLASSA, s.id, "", c.slider, y + 8, c.sliderWidth, 12, kSliderStyle),
        Label(s.maxText, c.slider + c.sliderWidth - 18, y, 18, s.maxId),
        Label(s.valueText, c.max + 2, y + 10, 20, s.valueId),
    }};
}

// Draws a frame and caption only; the controls inside it are separate items that are placed by the
// same page coordinates, so moving a box means moving its contents too.
constexpr std::array<Item, 1> GroupBox(LPCSTR caption, int x, int y, int cx, int cy)
{
    return {{Make(WC_BUTTONA, kUnnamed, caption, x, y, cx, cy, kGroupBox)}};
}

// Stores the address of the items, not a copy, so pass an array with static storage; a temporary
// would leave the template pointing at dead memory. The item count is taken from the array type.
template <size_t N>
constexpr DialogTemplate Page(int id, int cx, int cy, LPCSTR font, const std::array<Item, N>& items)
{
    return DialogTemplate{id, static_cast<SHORT>(cx), static_cast<SHORT>(cy), 8, font, kPageStyle, items.data(), N};
}

constexpr LPCSTR kSansSerif = "MS Sans Serif";

// ---- Bump Map: 269 x 218 ----------------------------------------------------
constexpr auto kBumpMapItems = Join(
    EnableBox(189), GroupBox("Bump map &settings", 4, 16, 262, 107),
    SliderLine(kWideColumns, 26, Ranged<&kaleidos_desc::bumpmap::kParams[kaleidos_desc::bumpmap::LightAngle]>("Li&ght angle", 190, 191, "%ddd")),
    SliderLine(kWideColumns, 40, Ranged<&kaleidos_desc::bumpmap::kParams[kaleidos_desc::bumpmap::Elevation]>("Ele&vation", 192, 193, "%dd")),
    SliderLine(kWideColumns, 54, Ranged<&kaleidos_desc::bumpmap::kParams[kaleidos_desc::bumpmap::Depth]>("&Depth", 194, 195, "%dd")),
    SliderLine(kWideColumns, 68, Ranged<&kaleidos_desc::bumpmap::kParams[kaleidos_desc::bumpmap::Ambient]>("&Ambient", 196, 197, "%ddd")),
    SliderLine(kWideColumns, 82, {"&X offset", "XXXX", 206, 198, "XXXX", 200, 199, "%-dddd"}),
    SliderLine(kWideColumns, 96, {"&Y offset", "YYYY", 207, 201, "YYYY", 202, 203, "%-dddd"}),
    Items({Make(WC_BUTTONA, 204, "&Invert", 10, 110, 50, 10, kCheckStyle)}),
    Items({KALEIDOS_EFFECT_AREA_GROUP(4, 126, "Effe&ct area settings")}), Items({KALEIDOS_HINT_AREA(4, 192, 261, 22)}));
// The slider lines are 14 units apart, from 26 to 96, with the check box at 110. The offset lines
// give their range labels ids instead of taking texts from a parameter row.
constexpr DialogTemplate kBumpMap = Page(kaleidos_desc::kBumpMap.dialogId, 269, 218, kSansSerif, kBumpMapItems);

// ---- Dizzy: 249 x 172 -------------------------------------------------------
constexpr auto kDizzyItems = Join(
    EnableBox(160), GroupBox("Dizzy &settings", 4, 16, 241, 56),
    SliderLineAbove(26, Ranged<&kaleidos_desc::dizzy::kParams[kaleidos_desc::dizzy::ZoomLevel]>("&Zoom level", 161, 162, "%dddd")),
    SliderLineAbove(48, Ranged<&kaleidos_desc::dizzy::kParams[kaleidos_desc::dizzy::RotationSpeed]>("R&otation speed", 164, 163, "%dddd")),
    Items({KALEIDOS_EFFECT_AREA_GROUP(4, 76, "E&ffect area settings")}), Items({KALEIDOS_HINT_AREA(4, 142, 241, 22)}));
// The id order differs between the two lines: zoom uses 161 for the slider and 162 for the value,
// rotation 164 for the slider and 163 for the value.
constexpr DialogTemplate kDizzy = Page(kaleidos_desc::kDizzy.dialogId, 249, 172, kSansSerif, kDizzyItems);

// ---- Glass Tile: 249 x 171 --------------------------------------------------
constexpr auto kGlassTileItems = Join(
    EnableBox(171), GroupBox("Glass Tile &settings", 4, 16, 241, 58),
    SliderLine(kColumns, 27, Ranged<&kaleidos_desc::glasstile::kParams[kaleidos_desc::glasstile::TileWidth]>("Tile &width", 167, 170, "%dd")),
    SliderLine(kColumns, 42, Ranged<&kaleidos_desc::glasstile::kParams[kaleidos_desc::glasstile::TileHeight]>("Tile &height", 168, 169, "%dd")),
    SliderLine(kColumns, 57, Ranged<&kaleidos_desc::glasstile::kParams[kaleidos_desc::glasstile::Refraction]>("Refra&ction", 179, 180, "%dd")),
    Items({KALEIDOS_EFFECT_AREA_GROUP(4, 78, "E&ffect area settings")}), Items({KALEIDOS_HINT_AREA(4, 144, 241, 22)}));
// Value ids do not simply follow slider ids here: width pairs 167 with 170, height 168 with 169,
// and refraction 179 with 180.
constexpr DialogTemplate kGlassTile = Page(kaleidos_desc::kGlassTile.dialogId, 249, 171, kSansSerif, kGlassTileItems);

// ---- Lens: 249 x 156 --------------------------------------------------------
constexpr auto kLensItems = Join(
    EnableBox(177), GroupBox("Lens &settings", 4, 16, 241, 40),
    SliderLine(kColumns, 27, Ranged<&kaleidos_desc::lens::kParams[kaleidos_desc::lens::Refraction]>("Refra&ction", 175, 176, "%ddd")),
    Items({Make(WC_BUTTONA, 174, "&Keep original surroundings", 10, 42, 110, 10, kCheckStyle)}),
    Items({KALEIDOS_EFFECT_AREA_GROUP(4, 60, "E&ffect area settings")}), Items({KALEIDOS_HINT_AREA(4, 126, 241, 22)}));
constexpr DialogTemplate kLens = Page(kaleidos_desc::kLens.dialogId, 249, 156, kSansSerif, kLensItems);

// ---- Maze: 249 x 156 --------------------------------------------------------
constexpr auto kMazeItems = Join(
    EnableBox(182), GroupBox("Maze &settings", 4, 16, 241, 40),
    SliderLine(kColumns, 27, Ranged<&kaleidos_desc::maze::kParams[kaleidos_desc::maze::Divisions]>("&Divisions", 183, 184, "%dd")),
    Items({Make(WC_BUTTONA, 185, "&Center break", 10, 42, 70, 10, kRadioFirst),
           Make(WC_BUTTONA, 186, "D&istorted break", 90, 42, 80, 10, kRadio)}),
    Items({KALEIDOS_EFFECT_AREA_GROUP(4, 60, "E&ffect area settings")}), Items({KALEIDOS_HINT_AREA(4, 126, 241, 22)}));
// The two break styles form one radio group: 185 opens it and 186 joins it, so they must stay
// adjacent and in this order.
constexpr DialogTemplate kMaze = Page(kaleidos_desc::kMaze.dialogId, 249, 156, kSansSerif, kMazeItems);

// ---- Rain: 255 x 168 --------------------------------------------------------
constexpr auto kRainItems = Join(
    EnableBox(151), GroupBox("Rain &settings", 4, 16, 247, 55),
    SliderLine(kColumns, 27, Ranged<&kaleidos_desc::rain::kParams[kaleidos_desc::rain::WaveSpeed]>("&Wave speed", 152, 153, "%dd")),
    SliderLine(kColumns, 42, Ranged<&kaleidos_desc::rain::kParams[kaleidos_desc::rain::Density]>("&Density", 155, 157, "%ddd")),
    Items({Make(WC_BUTTONA, 158, "&Custom Rain Drops", 10, 57, 90, 10, kCheckStyle)}),
    Items({KALEIDOS_EFFECT_AREA_GROUP(4, 74, "E&ffect area settings")}), Items({KALEIDOS_HINT_AREA(4, 140, 247, 22)}));
// Lines are 15 units apart, at 27, 42 and 57, which keeps the check box's lower edge at 67, inside
// the group box that ends at 71.
constexpr DialogTemplate kRain = Page(kaleidos_desc::kRain.dialogId, 255, 168, kSansSerif, kRainItems);

// ---- Aging: 319 x 306 -------------------------------------------------------
// Dust and pits share one layout: switches, density line, colour sub-group
// with its button and swatch.
struct NoiseIds {
    // The initializers are positional, so captions come first, then the density texts, then the
    // ids in the order of the last line.
    LPCSTR groupCaption, enableCaption, randomCaption, alwaysCaption, densityCaption, colorsCaption;
    Slider density;  // the density slider's range labels
    // The slider and value ids are given here and again inside density. NoiseGroup reads these two
    // and takes just the range texts from density.
    int enable, random, randomDensity, always, slider, value, colorRandom, colorOriginal, colorCustom, setColor, swatch;
};

// Lays out one noise column from its left edge x. With x = 10 the density slider spans 26 to 116,
// the maximum label starts at 118 and the value at 134. The first colour radio opens a group, and
// WS_GROUP on the "Set color ..." button closes it after three choices. The array length has to be
// raised when an item is added.
constexpr std::array<Item, 16> NoiseGroup(int x, const NoiseIds& n)
{
    // Both columns share this top edge, so Dust at x = 10 and Pits at x = 165 stand side by side.
    const int y = 143;
    return {{
        Make(WC_BUTTONA, kUnnamed, n.groupCaption, x, y, 150, 131, kGroupBox),
        Make(WC_BUTTONA, n.enable, n.enableCaption, x + 6, y + 10, 70, 10, kCheckStyle),
        Make(WC_BUTTONA, n.random, n.randomCaption, x + 6, y + 22, 64, 10, kCheckStyle),
        Make(WC_BUTTONA, n.randomDensity, "Random density", x + 74, y + 22, 70, 10, kCheckStyle),
        Make(WC_BUTTONA, n.always, n.alwaysCaption, x + 6, y + 34, 80, 10, kCheckStyle),
        Label(n.densityCaption, x + 6, y + 48, 60),
        Label(n.density.minText, x + 6, y + 60, 8),
        Make(TRACKBAR_CLASSA, n.slider, "", x + 16, y + 58, 90, 12, kSliderStyle),
        Label(n.density.maxText, x + 108, y + 60, 14),
        Label("%ddd", x + 124, y + 60, 18, n.value),
        Make(WC_BUTTONA, kUnnamed, n.colorsCaption, x + 6, y + 74, 138, 52, kGroupBox),
        Make(WC_BUTTONA, n.colorRandom, "Random", x + 12, y + 85, 44, 10, kRadioFirst),
        Make(WC_BUTTONA, n.colorOriginal, "Original", x + 12, y + 97, 44, 10, kRadio),
        Make(WC_BUTTONA, n.colorCustom, "Custom", x + 12, y + 109, 44, 10, kRadio),
        Make(WC_BUTTONA, n.setColor, "Set color ...", x + 62, y + 106, 54, 14, BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP),
        Make(WC_STATICA, n.swatch, "", x + 122, y + 106, 14, 14, SS_SUNKEN),
    }};
}

// The five channel radios, 114 to 118, are ended as a group by the Scratches box, whose style
// carries WS_GROUP; keep a group-starting control after them. The scratch lines are written out by
// hand because their wide captions do not fit the column layouts. The maximum label for scratch
// height has its own id, 150, and does not take its text from the parameter row.
constexpr auto kAgingItems = Join(
    GroupBox("A&ging Settings", 4, 2, 311, 276), EnableBox(110, 10, 12), Items({KALEIDOS_EFFECT_AREA_GROUP(10, 25, "E&ffect area settings")}),
    Items({
        Make(WC_BUTTONA, kUnnamed, "&Movie colors", 166, 25, 143, 62, kGroupBox),
        Make(WC_BUTTONA, 134, "Enable old color", 172, 36, 80, 10, kCheckStyle),
        Make(WC_BUTTONA, 114, "&All", 172, 50, 40, 10, kRadioFirst),
        Make(WC_BUTTONA, 115, "Channel &1", 214, 50, 44, 10, kRadio),
        Make(WC_BUTTONA, 116, "Channel &2", 260, 50, 44, 10, kRadio),
        Make(WC_BUTTONA, 117, "Channel &3", 172, 64, 44, 10, kRadio),
        Make(WC_BUTTONA, 118, "L&uminance", 214, 64, 50, 10, kRadio),
        Make(WC_BUTTONA, kUnnamed, "Scratches", 10, 90, 299, 50, kGroupBox),
        Make(WC_BUTTONA, 133, "Enable scratches", 16, 100, 80, 10, kCheckStyle),
        Label("Maximum number of scratches :", 16, 115, 100),
        Label(RangeLabels<&kaleidos_desc::aging::kParams[kaleidos_desc::aging::MaximumScratches]>::min.text, 118, 115, 10),
        Make(TRACKBAR_CLASSA, 122, "", 130, 113, 120, 12, kSliderStyle),
        Label(RangeLabels<&kaleidos_desc::aging::kParams[kaleidos_desc::aging::MaximumScratches]>::max.text, 252, 115, 16),
        Label("%ddd", 270, 115, 20, 119),
        Label("Scratch height :", 16, 128, 100),
        Label(RangeLabels<&kaleidos_desc::aging::kParams[kaleidos_desc::aging::ScratchHeight]>::min.text, 118, 128, 10),
        Make(TRACKBAR_CLASSA, 127, "", 130, 126, 120, 12, kSliderStyle),
        Label("XXXX", 252, 128, 18, 150),
        Label("%-dddd", 272, 128, 24, 128),
    }),
    NoiseGroup(10, {"Dust", "Enable dust", "Random dust", "Always add dust", "Dust Density :", "Dust colors",
                    Ranged<&kaleidos_desc::aging::kParams[kaleidos_desc::aging::DustDensity]>("", 123, 120, ""), 132, 129, 131, 130, 123, 120, 140, 141, 142, 143, 148}),
    NoiseGroup(165, {"Pits", "Enable pits", "Random pits", "Always add pits", "Pits Density :", "Pits colors",
                     Ranged<&kaleidos_desc::aging::kParams[kaleidos_desc::aging::PitsDensity]>("", 124, 121, ""), 139, 135, 137, 136, 124, 121, 144, 145, 146, 147, 149}),
    Items({KALEIDOS_HINT_AREA(3, 280, 313, 22)}));
// Aging names a different font from the other six pages, which share kSansSerif.
constexpr DialogTemplate kAging = Page(kaleidos_desc::kAging.dialogId, 319, 306, "MS Shell Dlg", kAgingItems);

}  // namespace

// The position in this array is the effect's index in the descriptions, so a new page must go in
// at its effect's place. An initializer too many fails to compile, but one too few would leave a
// null pointer at the end. The header's extern declaration gives this const array external
// linkage, which a namespace-scope const would otherwise lack.
const DialogTemplate* const kEffectPageDialogs[kaleidos_desc::kEffectCount] = {&kAging, &kRain, &kDizzy, &kGlassTile, &kLens, &kMaze, &kBumpMap};
