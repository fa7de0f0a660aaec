// The video types the filters know, and the frame geometry computed from them.
#pragma once
#include "platform/media/mediatype.h"

inline constexpr DWORD VCHK_RGB8_GRAY = 0x0001;
inline constexpr DWORD VCHK_RGB8 = 0x0002;
inline constexpr DWORD VCHK_RGB555 = 0x0004;
inline constexpr DWORD VCHK_RGB565 = 0x0008;
inline constexpr DWORD VCHK_RGB24 = 0x0010;
inline constexpr DWORD VCHK_RGB32 = 0x0020;
inline constexpr DWORD VCHK_YUY2 = 0x0040;
inline constexpr DWORD VCHK_UYVY = 0x0080;
inline constexpr DWORD VCHK_YV12 = 0x0100;
inline constexpr DWORD VCHK_QGRY12 = 0x0200;
inline constexpr DWORD VCHK_QGRY16 = 0x0400;
inline constexpr DWORD VCHK_YUYV = 0x0800;
inline constexpr DWORD VCHK_IYU2 = 0x1000;
inline constexpr DWORD VCHK_ALL_TYPES = 0x1FFF;

inline constexpr int VCHK_FORMAT_VIH = 0;
inline constexpr int VCHK_FORMAT_VIH2 = 1;
inline constexpr int VCHK_FORMAT_ANY = 2;

inline constexpr ULONG kVideoInfoSize = sizeof(VIDEOINFOHEADER);    // 88
inline constexpr ULONG kVideoInfo2Size = sizeof(VIDEOINFOHEADER2);  // 112
inline constexpr ULONG kVideoInfoHeaderOffset = offsetof(VIDEOINFOHEADER, bmiHeader);
inline constexpr ULONG kVideoInfo2HeaderOffset = offsetof(VIDEOINFOHEADER2, bmiHeader);

HRESULT CheckVideoMediaType(const AM_MEDIA_TYPE* mt, DWORD flags, int formatMode);
// The header inside the format block, or null when the block cannot hold one.
const BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt);
bool HasGrayPalette(const AM_MEDIA_TYPE* mt);
bool IsGrayRampPalette(const RGBQUAD* entries, LONG count);

// Row size in bytes: rows are padded to a multiple of 4.
constexpr LONG Stride(LONG width, LONG bitsPerPixel)
{
    return static_cast<LONG>(((static_cast<int64_t>(width) * bitsPerPixel + 31) >> 3) & ~int64_t{3});
}

// Stride and byte size of a frame, or false when either does not fit a LONG
// (or the width is negative): such a type is refused, never wrapped.
bool FrameLayout(LONG width, LONG height, LONG bitsPerPixel, LONG* stride, LONG* bytes);
