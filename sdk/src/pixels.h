// Pictures between the caller's layout and the filter's: bottom-up rows
// padded to four bytes, 24-bit blue-green-red or 8-bit gray.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kaleidos/host.h"

namespace kaleidos_sdk {
using namespace kaleidos;

int BytesPerPixel(PixelFormat format);

// Whether a picture of `format`, `width` and `stride` already lies in the
// filter's layout, whose rows are `linkStride` apart. Rows with padding never
// do: the filter may touch the padding after the last row, which need not be
// the caller's memory.
bool InLinkLayout(PixelFormat format, int32_t width, ptrdiff_t stride, bool bottomUp, ptrdiff_t linkStride);

// Copies the picture `in` into `link` in the filter's layout.
void ToLink(const FrameView& in, uint8_t* link, ptrdiff_t linkStride);

// Writes the picture in `link` to `out`. The fourth byte of each 32-bit pixel
// comes from `in`, which has out's size and format and may be the same memory.
void FromLink(const uint8_t* link, ptrdiff_t linkStride, const FrameView& in, const MutableFrameView& out);

}  // namespace kaleidos_sdk
