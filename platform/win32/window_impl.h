// The window table shared by the window, dialog and control code. Not for
// callers outside platform/win32.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/presenter.h"
#include "platform/win32/window.h"

namespace win32_detail {

struct Window {
    HWND handle = nullptr;
    std::string className;  // as registered
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    HWND parent = nullptr;
    std::vector<HWND> children;  // creation order
    int id = 0;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    ULONG invalidations = 0;
    // Dialogs.
    bool isDialog = false;
    LONG_PTR dlgProc = 0;
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    // Buttons.
    int checked = 0;
    // Edits: selection in characters.
    int selStart = 0, selEnd = 0;
    // Trackbars and up-downs.
    LONG rangeMin = 0, rangeMax = 100, pos = 0, pageSize = 0, lineSize = 1;
    HWND buddy = nullptr;
    // Tab controls: the tabs' texts and the current one (-1 for none).
    std::vector<std::string> tabs;
    int curSel = -1;
};

// Null for a handle that names no live window.
Window* Find(HWND hwnd);
// Registers a class once (controls use it for the built-in classes).
void EnsureClass(LPCSTR name, WNDPROC proc, HCURSOR cursor);

// Tells the presenter, if there is one, what changed.
void Changed(HWND hwnd, WindowState what);
void TextChanged(HWND hwnd);

}  // namespace win32_detail
