// The built-in demo clip, drawn in code, and the contact sheet of the demo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kaleidos_host {

inline constexpr int kClipWidth = 640;
inline constexpr int kClipHeight = 360;
inline constexpr int kClipRate = 30;
inline constexpr int kClipFrames = 150;  // five seconds

// Frame `index` of the clip (colour bars, gradients, moving shapes), as a
// bottom-up BGR24 frame of kClipWidth x kClipHeight.
void DrawClipFrame(int64_t index, uint8_t* frame);

// Draws `text` (letters, digits, space and . - : /) in the built-in 5x7 font
// at (x, y) from the top-left, each font pixel `scale` pixels wide, into a
// bottom-up BGR24 image.
void DrawText(uint8_t* image, int width, int height, int x, int y, const std::string& text, int scale,
              const uint8_t bgr[3]);

struct SheetCell {
    std::string label;
    std::vector<uint8_t> frame;  // bottom-up BGR24, width x height of the sheet's frames
};

// A grid of four columns of half-size frames, each labelled beneath;
// returns the bottom-up image and its size.
std::vector<uint8_t> ContactSheet(const std::vector<SheetCell>& cells, int frameWidth, int frameHeight, int* sheetWidth,
                                  int* sheetHeight);

}  // namespace kaleidos_host
