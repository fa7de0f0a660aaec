/*
 * Holds the text side of the seven property pages as one constant table, with its length exported
 * beside it. Each row pairs a string id with its text: a hint uses the number of the control it
 * describes, while a page title uses the id from the effect's description. Both kinds share one
 * number range, so a new control id must not equal a title id.
 */
#include "resources/EffectPageDialogs.h"

#include <iterator>

// The sliders, check boxes, radio buttons and colour buttons that the page file numbers directly
// have a hint here, while value labels, range labels and colour swatches have none. When a control
// is renumbered in the page layout, its row must change too, since nothing ties the two numbers
// together at compile time. Rows are grouped by effect and not sorted by id: Glass Tile's 179
// comes before Lens's 174, so a binary search over the table would not work.
const StringTableEntry kEffectPageStrings[] = {
    // Aging
    {kaleidos_desc::kAging.titleStringId, "Aging Settings"},
    {110, "Enable aging effect."},
    {114, "Apply the effect to the entire pixel."},
    {115, "Apply the effect to first channel-in RGB24 format."},
    {116, "Apply the effect to second channel-in RGB24 format."},
    {117, "Apply the effect to third channel-in RGB24 format."},
    {118, "Apply the effect to the pixel's Luminance-in RGB24 format."},
    {122, "Maximum number of scratches to add per frame."},
    {123, "Controls the dust density."},
    {124, "Controls the pits density."},
    {127, "Maximum height of scratch."},
    {129, "Check to add dust randomly, the effect will be applied with random density to randomly choosen frames."},
    {130, "Check to apply dust effect to all frames."},
    {131, "Check for random density value."},
    {132, "Add dust to the movie."},
    {133, "Add scratches to the movie."},
    {134, "Apply old-style movie colors (Colored or B&W)."},
    {135, "Check to add pits randomly, the effect will be applied with random density to randomly choosen frames."},
    {136, "Check to apply pits effect to all frames."},
    {137, "Check for random density value."},
    {139, "Add pits to the movie."},
    {140, "Random color is chosen for dust."},
    {141, "Original color is used for dust."},
    {142, "Apply custom color to the dust."},
    {143, "Set custom color for the dust."},
    {144, "Random color is chosen for pits."},
    {145, "Original color is used for pits."},
    {146, "Apply custom color to the pits."},
    {147, "Set custom color for the pits."},
    // Rain
    {151, "Enable rain effect."},
    {152, "Controls waving speed."},
    {155, "Increase/Decrease rain drops."},
    {kaleidos_desc::kRain.titleStringId, "Rain Settings"},
    {158, "Check to enable custom rain density."},
    // Dizzy
    {160, "Enable dizzy effect."},
    {161, "Controls the zooming factor."},
    {164, "Controls the rotation speed of zoomed frame."},
    {kaleidos_desc::kDizzy.titleStringId, "Dizzy Settings"},
    // Glass Tile
    {167, "Width of glass tiles."},
    {168, "Height of glass tiles."},
    {171, "Enable glass tile effect."},
    {kaleidos_desc::kGlassTile.titleStringId, "Glass Tile Settings"},
    {179, "Refraction controls the distortion of image into tiles."},
    // Lens
    {174, "Check to keep the the lens surroundings from the video."},
    {175, "Refraction controls the concavity of the lens."},
    {177, "Enable lens effect."},
    {kaleidos_desc::kLens.titleStringId, "Lens Settings"},
    // Maze
    {182, "Enable maze effect."},
    {183, "Number of breaks."},
    {185, "Reflections from the center."},
    {186, "Reflections distorted."},
    {kaleidos_desc::kMaze.titleStringId, "Maze Settings"},
    // Bump Map
    {189, "Enable Bump mapping."},
    {190, "360 degree value that controls the light angle(in a horizontal plane)."},
    {192, "90 degree value that controls the light angle(in a vertical plane)."},
    {194, "Controls the shadow, 0 value will have no shadow, higher values will have deeper shadow."},
    {196, "Controls the relative strength of the directional light source(used to control shadows length)."},
    {198, "Horizontal offset move for the effect."},
    {201, "Vertical offset move for the effect."},
    {204, "Inverts the effect of shadow and light."},
    {kaleidos_desc::kBumpMap.titleStringId, "Bump Map Settings"},
};

// The header declares the array without a bound, so its length can be taken only here, where the
// initializer is visible. It follows the table when rows are added or removed.
const size_t kEffectPageStringCount = std::size(kEffectPageStrings);
