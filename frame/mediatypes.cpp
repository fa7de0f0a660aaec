/*
 * Decides whether a media type is a video format the caller allows, and computes frame sizes
 * without overflow. CheckVideoMediaType screens the format type, major type, header and geometry
 * first, then matches the subtype against the flags with its own rules for depth, compression and
 * even dimensions. Masks and palettes lie behind the header at an offset taken from biSize, so
 * they are checked against cbFormat before being read. Nothing is allocated: header pointers refer
 * to the caller's format block and live no longer than it.
 */
#include "frame/mediatypes.h"

#include <cstdlib>
#include <cstring>
#include <limits>

bool FrameLayout(LONG width, LONG height, LONG bitsPerPixel, LONG* stride, LONG* bytes)
{
    // Zero is allowed and gives a size of 0; only negative values are refused.
    if (width < 0 || bitsPerPixel < 0) return false;
    // Both factors fit in 32 bits, so the stride cannot overflow; the size is
    // checked by division before it is formed.
    const int64_t s = ((static_cast<int64_t>(width) * bitsPerPixel + 31) >> 3) & ~int64_t{3};
    // A negative height means top-down rows. It is widened before negation, since the lowest LONG
    // has no positive counterpart. Width 5 at 24 bits and height -10 gives stride 16 (15 padded),
    // 10 rows, 160 bytes.
    const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    constexpr int64_t kMax = std::numeric_limits<LONG>::max();
    // The s > 0 test also guards the division. With a stride of 65536 the limit is 32767 rows; one
    // more would reach 2^31.
    if (s > kMax || (s > 0 && rows > kMax / s)) return false;
    const int64_t size = s * rows;
    // Results are written only on success, and either pointer may be null.
    if (stride) *stride = static_cast<LONG>(s);
    if (bytes) *bytes = static_cast<LONG>(size);
    return true;
}

namespace {
ULONG HeaderOffset(const AM_MEDIA_TYPE* mt)
{
    // Any other format type gets the VideoInfo offset, so call this only after GetBitmapInfoHeader
    // has accepted the type.
    return mt->formattype == FORMAT_VideoInfo2 ? kVideoInfo2HeaderOffset : kVideoInfoHeaderOffset;
}

// The three colour masks that follow the header, when the block holds them.
bool MasksAre(const AM_MEDIA_TYPE* mt, const BITMAPINFOHEADER* bih, DWORD r, DWORD g, DWORD b)
{
    // Summed in 64 bits so that a huge biSize cannot wrap past the check. For VideoInfo with a
    // 40-byte header the masks start at 48 + 40 = 88, so cbFormat must be at least 100.
    const uint64_t at = uint64_t{HeaderOffset(mt)} + bih->biSize;
    if (at + 12 > mt->cbFormat) return false;
    DWORD masks[3];
    std::memcpy(masks, mt->pbFormat + at, sizeof masks);
    return masks[0] == r && masks[1] == g && masks[2] == b;
}

bool Even(LONG v) { return (v & 1) == 0; }
}  // namespace

const BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt)
{
    if (!mt || !mt->pbFormat) return nullptr;
    if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= kVideoInfoSize)
        return reinterpret_cast<const BITMAPINFOHEADER*>(mt->pbFormat + kVideoInfoHeaderOffset);
    if (mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= kVideoInfo2Size)
        return reinterpret_cast<const BITMAPINFOHEADER*>(mt->pbFormat + kVideoInfo2HeaderOffset);
    return nullptr;
}

bool IsGrayRampPalette(const RGBQUAD* entries, LONG n)
{
    if (!entries || n == 0) return false;
    if (n < 0) return true;
    for (LONG i = 0; i < n; ++i) {
        const int v = entries[i].rgbBlue;
        if (entries[i].rgbGreen != v || entries[i].rgbRed != v) return false;
        // A single entry only has to be gray; this also avoids dividing by zero. With 4 entries,
        // entry 1 is expected at 85, and 83 to 87 pass.
        if (n > 1) {
            const int expected = static_cast<int>((static_cast<int64_t>(i) * 255) / (n - 1));
            if (std::abs(v - expected) > 2) return false;
        }
    }
    return true;
}

bool HasGrayPalette(const AM_MEDIA_TYPE* mt)
{
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(mt);
    if (!bih || bih->biBitCount > 8) return false;
    // Zero biClrUsed means a full palette: 256 entries at 8 bits.
    const uint64_t count = bih->biClrUsed ? bih->biClrUsed : (uint64_t{1} << bih->biBitCount);
    const uint64_t at = uint64_t{HeaderOffset(mt)} + bih->biSize;
    // A palette that runs past the format block is not a gray ramp.
    if (at > mt->cbFormat || (mt->cbFormat - at) / sizeof(RGBQUAD) < count) return false;
    // The bounds check above also keeps count below 2^30, so the cast to LONG loses nothing.
    return IsGrayRampPalette(reinterpret_cast<const RGBQUAD*>(mt->pbFormat + at), static_cast<LONG>(count));
}

HRESULT CheckVideoMediaType(const AM_MEDIA_TYPE* mt, DWORD flags, int formatMode)
{
    if (!mt) return E_POINTER;
    if (mt->formattype == FORMAT_VideoInfo2) {
        if (formatMode == VCHK_FORMAT_VIH) return VFW_E_TYPE_NOT_ACCEPTED;
    } else if (mt->formattype == FORMAT_VideoInfo) {
        if (formatMode == VCHK_FORMAT_VIH2) return VFW_E_TYPE_NOT_ACCEPTED;
    } else {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if ((flags & VCHK_ALL_TYPES) == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    if (!(mt->majortype == MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(mt);
    // A known format type whose block is absent or too short gets its own error, distinct from a
    // type that is merely unwanted.
    if (!bih) return VFW_E_INVALID_MEDIA_TYPE;
    // Frames whose size cannot be computed are never accepted.
    if (!FrameLayout(bih->biWidth, bih->biHeight, bih->biBitCount, nullptr, nullptr))
        return VFW_E_TYPE_NOT_ACCEPTED;

    const GUID& sub = mt->subtype;
    const WORD bits = bih->biBitCount;
    const DWORD comp = bih->biCompression;

    if ((flags & VCHK_RGB32) && (sub == MEDIASUBTYPE_RGB32 || sub == MEDIASUBTYPE_ARGB32)) {
        // Bitfields are accepted only when the masks spell the same layout as plain RGB.
        const bool ok = bits == 32 && (comp == BI_RGB || (comp == BI_BITFIELDS &&
                                                          MasksAre(mt, bih, 0x00FF0000, 0x0000FF00, 0x000000FF)));
        return ok ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if ((flags & VCHK_RGB24) && sub == MEDIASUBTYPE_RGB24)
        return bits == 24 && comp == BI_RGB ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if ((flags & (VCHK_RGB8_GRAY | VCHK_RGB8)) && sub == MEDIASUBTYPE_RGB8) {
        if (bits != 8 || comp != BI_RGB) return VFW_E_TYPE_NOT_ACCEPTED;
        // VCHK_RGB8 takes any palette and overrides the gray-only flag, so the palette is read
        // only when gray alone is allowed.
        if (flags & VCHK_RGB8) return S_OK;
        return HasGrayPalette(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if ((flags & VCHK_RGB565) && sub == MEDIASUBTYPE_RGB565) {
        // Plain BI_RGB at 16 bits means 5-5-5, so 5-6-5 must come with explicit masks. A mismatch
        // falls through to the refusal at the end.
        if (bits == 16 && comp == BI_BITFIELDS && MasksAre(mt, bih, 0xF800, 0x07E0, 0x001F)) return S_OK;
    }
    if ((flags & VCHK_RGB555) && (sub == MEDIASUBTYPE_RGB555 || sub == MEDIASUBTYPE_ARGB1555)) {
        if (bits == 16 &&
            ((comp == BI_BITFIELDS && MasksAre(mt, bih, 0x7C00, 0x03E0, 0x001F)) || comp == BI_RGB))
            return S_OK;
    }
    if (((flags & VCHK_YUY2) && sub == MEDIASUBTYPE_YUY2) || ((flags & VCHK_UYVY) && sub == MEDIASUBTYPE_UYVY) ||
        ((flags & VCHK_YUYV) && sub == MEDIASUBTYPE_YUYV)) {
        // Two neighbouring pixels share their chroma, so an odd width would leave half a pair.
        if (bits == 16 && Even(bih->biWidth)) return S_OK;
    }
    if ((flags & VCHK_YV12) && sub == MEDIASUBTYPE_YV12) {
        // Chroma is halved in both directions, so both dimensions must be even.
        if (bits == 12 && Even(bih->biWidth) && Even(bih->biHeight)) return S_OK;
    }
    if ((flags & VCHK_IYU2) && sub == MEDIASUBTYPE_IYU2) {
        if (bits == 24) return S_OK;
    }
    if (!(flags & (VCHK_QGRY12 | VCHK_QGRY16)) || !(sub == MEDIASUBTYPE_QGRY)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (bits == 16 && (flags & VCHK_QGRY16)) return S_OK;
    if (bits == 12 && (flags & VCHK_QGRY12)) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}
