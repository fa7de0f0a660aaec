// The GDI calls the pages make while their statics are painted: text colour,
// background mode, system and solid brushes. A device context records what
// was set on it, so a renderer (or a test) can paint with it.
#pragma once
#include "platform/win32/window.h"

using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

struct HDC__ {
    char unused;
};
using HDC = HDC__*;
struct HBRUSH__ {
    char unused;
};
using HBRUSH = HBRUSH__*;
using HGDIOBJ = void*;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// A fresh context for painting `hwnd` (black text, opaque background).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
// Return the previous value; CLR_INVALID or 0 for an unknown context.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);

// System brushes are shared and never deleted.
HBRUSH GetSysColorBrush(int index);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
// The brush's colour; FALSE for a handle that names no live brush.
BOOL GetBrushColor(HBRUSH brush, COLORREF* color);
// Solid brushes created and not yet deleted, process-wide.
size_t LiveSolidBrushes();
COLORREF GetSysColor(int index);
