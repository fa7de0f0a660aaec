/*
 * Paints a synthetic test clip and arranges finished frames on a labelled contact sheet, both as
 * bottom-up 24-bit BGR images. DrawClipFrame depends only on the frame index, so a frame can be
 * redrawn alone and come out the same; its layers are painted back to front, and later shapes
 * cover earlier ones. Drawing code counts y from the top, and Put turns that into the stored row.
 * Put does not check bounds, so callers clip or stay within the image by their own arithmetic.
 */
#include "host/clip.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "host/video.h"

namespace kaleidos_host {

namespace {

void Put(uint8_t* frame, int stride, int height, int x, int y, uint8_t b, uint8_t g, uint8_t r)
{
    // Row 0 is stored last: at height 240, y = 0 lands in stored row 239. The stride includes the
    // row padding, so it cannot be replaced by width * 3.
    uint8_t* p = frame + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Triangle wave over [0, span] with period 2 * span, for bouncing shapes.
int Bounce(int64_t t, int span)
{
    // No room to move means no movement, and the modulo below never sees zero. With span 10, t =
    // 13 gives 7 and t = 20 is back at 0. t must not be negative, as % would keep its sign.
    if (span <= 0) return 0;
    const int64_t m = t % (2 * static_cast<int64_t>(span));
    return static_cast<int>(m <= span ? m : 2 * span - m);
}

}  // namespace

void DrawClipFrame(int64_t index, uint8_t* frame)
{
    const int w = kClipWidth, h = kClipHeight, stride = FrameStride(w);
    static constexpr uint8_t bars[7][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                           {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};  // BGR, 75 %
    const int barsHeight = h / 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (y < barsHeight) {
                // x stays below w, so the index runs from 0 to 6 and the seven bars share the
                // width evenly.
                const uint8_t* c = bars[x * 7 / w];
                Put(frame, stride, h, x, y, c[0], c[1], c[2]);
            } else {
                // Diagonal gradient whose blue drifts with time.
                const auto r = static_cast<uint8_t>(x * 255 / (w - 1));
                const auto g = static_cast<uint8_t>((y - barsHeight) * 255 / (h - barsHeight));
                // Blue rises by 4 a frame and wraps at 256, so the background repeats every 64
                // frames.
                const auto b = static_cast<uint8_t>((index * 4 + (x + y) / 4) & 0xFF);
                Put(frame, stride, h, x, y, b, g, r);
            }
        }
    }
    // A gray ramp strip under the bars.
    for (int y = barsHeight; y < barsHeight + 16 && y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sixteen flat steps, not a smooth ramp: x * 16 / w gives 0 to 15, and times 17 that
            // spans exactly 0 to 255.
            const auto v = static_cast<uint8_t>((x * 16 / w) * 17);
            Put(frame, stride, h, x, y, v, v, v);
        }
    // A bouncing white disc.
    const int radius = 36;
    // The centre stays a radius away from the edges, moving 7 pixels a frame across and 5 down. At
    // the far right cx + radius equals w, one past the last column, so the bounds test in the loop
    // is needed.
    const int cx = radius + Bounce(index * 7, w - 2 * radius);
    const int cy = barsHeight + 16 + radius + Bounce(index * 5, h - barsHeight - 16 - 2 * radius);
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (x >= 0 && x < w && y >= 0 && y < h && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                Put(frame, stride, h, x, y, 255, 255, 255);
    // A dark square sliding the other way, with a red border.
    const int side = 64;
    // Starts at the right edge and moves left 9 pixels a frame. The loop below has no bounds test:
    // it relies on the clip being at least 64 wide and 84 high.
    const int sx = w - side - Bounce(index * 9, w - side);
    const int sy = h - side - 20;
    for (int y = sy; y < sy + side; ++y)
        for (int x = sx; x < sx + side; ++x) {
            const bool border = x < sx + 4 || x >= sx + side - 4 || y < sy + 4 || y >= sy + side - 4;
            Put(frame, stride, h, x, y, border ? 0 : 40, border ? 0 : 40, border ? 230 : 40);
        }
    // A spinning bar about the centre.
    const double angle = static_cast<double>(index) * 0.08;
    const double ca = std::cos(angle), sa = std::sin(angle);
    const int mx = w / 2, my = (h + barsHeight) / 2;
    // k runs along the bar and d across it, 181 by 7 points, each rotated about the centre. At
    // index 0 the cosine is 1 and the sine 0, so the bar lies flat.
    for (int k = -90; k <= 90; ++k)
        for (int d = -3; d <= 3; ++d) {
            const int x = mx + static_cast<int>(std::lround(k * ca - d * sa));
            const int y = my + static_cast<int>(std::lround(k * sa + d * ca));
            if (x >= 0 && x < w && y >= 0 && y < h) Put(frame, stride, h, x, y, 0, 220, 255);
        }
    const uint8_t white[3] = {255, 255, 255};
    // At scale 2 the text is 14 pixels high, which leaves 14 rows free beneath it.
    DrawText(frame, w, h, 12, h - 28, "KALEIDOS " + std::to_string(index), 2, white);
}

namespace {
struct Glyph {
    char c;
    uint8_t rows[7];  // five bits each, high bit leftmost
};

// clang-format off
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
};
// clang-format on

const uint8_t* GlyphRows(char c)
{
    // Lower case shares the capitals' shapes. The cast matters because toupper is undefined for
    // negative char values.
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kFont)
        if (g.c == up) return g.rows;
    return nullptr;  // space and anything unknown draw nothing
}
}  // namespace

void DrawText(uint8_t* image, int width, int height, int x, int y, const std::string& text, int scale,
              const uint8_t bgr[3])
{
    const int stride = FrameStride(width);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = GlyphRows(text[i]);
        // Five columns plus one of spacing, so 12 pixels per character at scale 2. The position
        // comes from the index, so a character without a glyph still leaves its gap.
        const int gx = x + static_cast<int>(i) * 6 * scale;
        if (!rows) continue;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                // 0x10 is the leftmost of the five bits; shifting it right by c tests column c.
                if (!(rows[r] & (0x10 >> c))) continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = gx + c * scale + dx, py = y + r * scale + dy;
                        // Clipped pixel by pixel, so text may start or end outside the image.
                        if (px >= 0 && px < width && py >= 0 && py < height)
                            Put(image, stride, height, px, py, bgr[0], bgr[1], bgr[2]);
                    }
            }
    }
}

std::vector<uint8_t> ContactSheet(const std::vector<SheetCell>& cells, int frameWidth, int frameHeight, int* sheetWidth,
                                  int* sheetHeight)
{
    constexpr int kColumns = 4, kGap = 8, kLabel = 24;
    // Thumbnails are half size but never empty, even for a frame one pixel wide.
    const int tw = std::max(1, frameWidth / 2), th = std::max(1, frameHeight / 2);
    // At least one column, so an empty list does not divide by zero below and yields a sheet with
    // no rows. Six cells give 4 columns and (6 + 3) / 4 = 2 rows; with 320x240 frames the sheet is
    // 8 + 4 * 168 = 680 by 8 + 2 * 152 = 312.
    const int columns = std::min<int>(kColumns, std::max<int>(1, static_cast<int>(cells.size())));
    const int rows = (static_cast<int>(cells.size()) + columns - 1) / columns;
    const int sw = kGap + columns * (tw + kGap);
    const int sh = kGap + rows * (th + kLabel + kGap);
    std::vector<uint8_t> sheet(FrameBytes(sw, sh), 24);  // dark gray background
    const int sstride = FrameStride(sw), fstride = FrameStride(frameWidth);
    const uint8_t white[3] = {235, 235, 235};
    for (size_t n = 0; n < cells.size(); ++n) {
        const int ox = kGap + static_cast<int>(n % columns) * (tw + kGap);
        const int oy = kGap + static_cast<int>(n / columns) * (th + kLabel + kGap);
        // Each frame must hold frameHeight rows of fstride bytes; the loops read it on that
        // assumption.
        const uint8_t* f = cells[n].frame.data();
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                // Mean of the 2x2 block, from the top-left down.
                unsigned sum[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    // The clamp matters when a dimension is 1: the same pixel is then counted
                    // again instead of reading past the edge. For larger odd sizes the last column
                    // or row is left out.
                    const int fx = std::min(frameWidth - 1, 2 * x + (k & 1));
                    const int fy = std::min(frameHeight - 1, 2 * y + (k >> 1));
                    const uint8_t* p = f + static_cast<size_t>(frameHeight - 1 - fy) * fstride + static_cast<size_t>(fx) * 3;
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += p[ch];
                }
                uint8_t* q = sheet.data() + static_cast<size_t>(sh - 1 - (oy + y)) * sstride + static_cast<size_t>(ox + x) * 3;
                // Adding 2 rounds to nearest: a sum of 10 gives 3, where plain division would give
                // 2.
                for (int ch = 0; ch < 3; ++ch) q[ch] = static_cast<uint8_t>((sum[ch] + 2) / 4);
            }
        // The 14-pixel text starts 5 below the thumbnail, which centres it in the 24-pixel label
        // band.
        DrawText(sheet.data(), sw, sh, ox, oy + th + 5, cells[n].label, 2, white);
    }
    *sheetWidth = sw;
    *sheetHeight = sh;
    return sheet;
}

}  // namespace kaleidos_host
