// Media types and frames for the filter frame tests.
#pragma once
#include <cstring>
#include <vector>

#include "frame/mediatypes.h"

// Builds a video type whose format block is a VIDEOINFOHEADER followed by `extra` bytes, the room
// a palette needs.
inline CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD compression = BI_RGB,
                                ULONG extra = 0)
{
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) + extra));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    vih->bmiHeader.biCompression = compression;
    // A negative height means a top-down image, so the size uses its magnitude: -4 gives four
    // strides. Widening to 64 bits first keeps the negation and the product from overflowing.
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(int64_t{Stride(width, bits)} * (height < 0 ? -int64_t{height} : height));
    vih->rcSource = RECT{0, 0, width, height};
    vih->rcTarget = RECT{0, 0, width, height};
    return mt;
}

inline CMediaType MakeRgb24(LONG width, LONG height) { return MakeVideoType(MEDIASUBTYPE_RGB24, width, height, 24); }

// Points into the type's own format block, so it is valid only as long as that block is.
inline BITMAPINFOHEADER* Header(CMediaType& mt)
{
    return reinterpret_cast<BITMAPINFOHEADER*>(mt.pbFormat + kVideoInfoHeaderOffset);
}

// RGB8 with `count` palette entries (biClrUsed = clrUsed) of gray i * 255 / (count - 1).
inline CMediaType MakeGray8(LONG width, LONG height, ULONG count, DWORD clrUsed)
{
    CMediaType mt = MakeVideoType(MEDIASUBTYPE_RGB8, width, height, 8, BI_RGB, count * sizeof(RGBQUAD));
    // Independent of `count`, so a header can declare a different number of colours than the table
    // holds.
    Header(mt)->biClrUsed = clrUsed;
    auto* pal = reinterpret_cast<RGBQUAD*>(mt.pbFormat + sizeof(VIDEOINFOHEADER));
    for (ULONG i = 0; i < count; ++i) {
        // Five entries give 0, 63, 127, 191 and 255; a single entry is black, which avoids
        // dividing by zero.
        const BYTE v = static_cast<BYTE>(count > 1 ? i * 255 / (count - 1) : 0);
        pal[i] = RGBQUAD{v, v, v, 0};
    }
    return mt;
}

inline RGBQUAD* Palette(CMediaType& mt) { return reinterpret_cast<RGBQUAD*>(mt.pbFormat + sizeof(VIDEOINFOHEADER)); }
