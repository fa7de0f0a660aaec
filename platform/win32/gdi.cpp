/*
 * Keeps device contexts and brushes as plain records in two maps, keyed by invented handle values;
 * nothing is drawn here. Setters change a record and getters read it back, so whoever holds the
 * handle can ask what was set. Both kinds of handle come from one counter, so a context and a
 * brush do not share a value. The shared state has no lock, so calls must not overlap between
 * threads.
 */
#include "platform/win32/gdi.h"

#include <unordered_map>

namespace {

struct Dc {
    COLORREF text = RGB(0, 0, 0);
    int bkMode = OPAQUE;
};
struct Brush {
    COLORREF color;
    bool system;
};

struct State {
    std::unordered_map<uintptr_t, Dc> dcs;
    std::unordered_map<uintptr_t, Brush> brushes;
    // NextHandle adds 4 before returning, so the first handle is 0x20004 and null is not a key.
    uintptr_t next = 0x20000;
    size_t liveSolid = 0;
};

State& S()
{
    static State state;
    return state;
}

uintptr_t NextHandle() { return S().next += 4; }

Dc* FindDc(HDC hdc)
{
    auto it = S().dcs.find(reinterpret_cast<uintptr_t>(hdc));
    return it == S().dcs.end() ? nullptr : &it->second;
}

}  // namespace

HDC GetDC(HWND)
{
    uintptr_t h = NextHandle();
    S().dcs.emplace(h, Dc{});
    return reinterpret_cast<HDC>(h);
}

int ReleaseDC(HWND, HDC hdc) { return S().dcs.erase(reinterpret_cast<uintptr_t>(hdc)) ? 1 : 0; }

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    Dc* dc = FindDc(hdc);
    // RGB() leaves the top byte zero, so CLR_INVALID cannot be mistaken for a colour it built.
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->text;
    dc->text = color;
    return old;
}

COLORREF GetTextColor(HDC hdc)
{
    Dc* dc = FindDc(hdc);
    return dc ? dc->text : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode)
{
    Dc* dc = FindDc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc)
{
    Dc* dc = FindDc(hdc);
    return dc ? dc->bkMode : 0;
}

COLORREF GetSysColor(int index)
{
    switch (index) {
    case COLOR_BTNFACE: return RGB(0xF0, 0xF0, 0xF0);
    case COLOR_WINDOW: return RGB(0xFF, 0xFF, 0xFF);
    default: return RGB(0, 0, 0);
    }
}

HBRUSH GetSysColorBrush(int index)
{
    // One brush per index, made on first request. Its system flag makes DeleteObject refuse it,
    // which keeps the cached handle valid.
    static std::unordered_map<int, uintptr_t> system;
    auto it = system.find(index);
    if (it != system.end()) return reinterpret_cast<HBRUSH>(it->second);
    uintptr_t h = NextHandle();
    S().brushes.emplace(h, Brush{GetSysColor(index), true});
    system.emplace(index, h);
    return reinterpret_cast<HBRUSH>(h);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    uintptr_t h = NextHandle();
    S().brushes.emplace(h, Brush{color, false});
    S().liveSolid++;
    return reinterpret_cast<HBRUSH>(h);
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto it = S().brushes.find(reinterpret_cast<uintptr_t>(object));
    if (it == S().brushes.end() || it->second.system) return FALSE;
    S().brushes.erase(it);
    // Only non-system brushes get this far, matching the increment in CreateSolidBrush.
    S().liveSolid--;
    return TRUE;
}

BOOL GetBrushColor(HBRUSH brush, COLORREF* color)
{
    auto it = S().brushes.find(reinterpret_cast<uintptr_t>(brush));
    if (it == S().brushes.end()) return FALSE;
    if (color) *color = it->second.color;
    return TRUE;
}

size_t LiveSolidBrushes() { return S().liveSolid; }
