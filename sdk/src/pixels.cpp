/*
 * Converts pictures between the caller's pixel layout and the filter's bottom-up one, row by row.
 * Row finds the memory of a picture row for either orientation, so ToLink and FromLink can count
 * from the top on both sides and flip where needed. The 32-bit formats lose their fourth byte on
 * the way in and get it back from the input picture on the way out. InLinkLayout tells when a
 * picture needs no conversion at all.
 */
#include "sdk/src/pixels.h"

#include <cstring>

namespace kaleidos_sdk {
using namespace kaleidos;

int BytesPerPixel(PixelFormat format)
{
    switch (format) {
        case PixelFormat::BGR24: return 3;
        case PixelFormat::BGRx32:
        case PixelFormat::BGRA32:
        case PixelFormat::RGBA32: return 4;
        case PixelFormat::Gray8: return 1;
    }
    return 0;
}

// The last test rejects padded rows: a BGR24 width of 4 gives 12 bytes, already a multiple of
// four, but a width of 5 gives 15 against a link stride of 16.
bool InLinkLayout(PixelFormat format, int32_t width, ptrdiff_t stride, bool bottomUp, ptrdiff_t linkStride)
{
    return (format == PixelFormat::BGR24 || format == PixelFormat::Gray8) && bottomUp && stride == linkStride &&
           linkStride == static_cast<ptrdiff_t>(width) * BytesPerPixel(format);
}

namespace {
// Row `r` of the picture counted from the top.
template <class Byte>
Byte* Row(Byte* data, ptrdiff_t stride, int32_t height, bool bottomUp, int32_t r)
{
    // With height 3 and bottom-up storage, the top row (r = 0) starts two strides into the memory.
    return data + (bottomUp ? height - 1 - r : r) * stride;
}
}  // namespace

namespace {
// One row of 32-bit pixels to 24 bits and back; `R` and `B` are where red
// and blue lie in the 32-bit pixel.
template <int R, int B>
void RowTo24(const uint8_t* src, uint8_t* dst, int32_t w)
{
    for (int32_t x = 0; x < w; ++x, src += 4, dst += 3) {
        dst[0] = src[B];
        dst[1] = src[1];
        dst[2] = src[R];
    }
}

// The fourth byte comes from `keep`, read before the pixel is written: it
// may be the same memory.
template <int R, int B>
void RowFrom24(const uint8_t* src, const uint8_t* keep, uint8_t* dst, int32_t w)
{
    for (int32_t x = 0; x < w; ++x, src += 3, dst += 4, keep += 4) {
        const uint8_t fourth = keep[3];
        dst[B] = src[0];
        dst[1] = src[1];
        dst[R] = src[2];
        dst[3] = fourth;
    }
}
}  // namespace

void ToLink(const FrameView& in, uint8_t* link, ptrdiff_t linkStride)
{
    const int32_t w = in.width;
    for (int32_t r = 0; r < in.height; ++r) {
        const uint8_t* src = Row(in.data, in.stride, in.height, in.bottomUp, r);
        uint8_t* dst = Row(link, linkStride, in.height, true, r);
        switch (in.format) {
            // Only pixel bytes are copied; the padding at the end of a link row keeps whatever it
            // held.
            case PixelFormat::BGR24: std::memcpy(dst, src, static_cast<size_t>(w) * 3); break;
            case PixelFormat::Gray8: std::memcpy(dst, src, static_cast<size_t>(w)); break;
            case PixelFormat::BGRx32:
            case PixelFormat::BGRA32: RowTo24<2, 0>(src, dst, w); break;
            case PixelFormat::RGBA32: RowTo24<0, 2>(src, dst, w); break;
        }
    }
}

void FromLink(const uint8_t* link, ptrdiff_t linkStride, const FrameView& in, const MutableFrameView& out)
{
    const int32_t w = out.width;
    for (int32_t r = 0; r < out.height; ++r) {
        const uint8_t* src = Row(link, linkStride, out.height, true, r);
        // `keep` follows the input's own stride and orientation. When `in` and `out` are the same
        // memory these must match, or a row written early would replace fourth bytes still to be
        // read.
        const uint8_t* keep = Row(in.data, in.stride, in.height, in.bottomUp, r);
        uint8_t* dst = Row(out.data, out.stride, out.height, out.bottomUp, r);
        switch (out.format) {
            // Unlike memcpy, memmove allows `out` to overlap the link buffer.
            case PixelFormat::BGR24: std::memmove(dst, src, static_cast<size_t>(w) * 3); break;
            case PixelFormat::Gray8: std::memmove(dst, src, static_cast<size_t>(w)); break;
            case PixelFormat::BGRx32:
            case PixelFormat::BGRA32: RowFrom24<2, 0>(src, keep, dst, w); break;
            case PixelFormat::RGBA32: RowFrom24<0, 2>(src, keep, dst, w); break;
        }
    }
}

}  // namespace kaleidos_sdk
