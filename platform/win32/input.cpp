/*
 * Turns user actions into the messages and control calls they cause. Most actions first check that
 * the target is visible, enabled and of the right class, and return false before sending anything
 * if it is not. They then move the focus where a user's action would, and either send messages or
 * call the win32_detail functions that work the up-down, trackbar and tab controls.
 */
#include "platform/win32/input.h"

#include "platform/win32/controls.h"
#include "platform/win32/window_impl.h"

using namespace win32_detail;

namespace {

// The plain mouse functions test visibility only, so a disabled control still gets WM_SETCURSOR
// from them while Click refuses it.
bool Reachable(HWND hwnd) { return IsWindowEnabled(hwnd) && IsWindowVisible(hwnd); }

bool IsClass(HWND hwnd, LPCSTR name)
{
    Window* w = Find(hwnd);
    return w && w->className == name;
}

// The window the mouse is reported over when it rests on `hwnd`.
HWND UnderMouse(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w || !w->parent) return hwnd;
    if (w->className == WC_STATICA && !(w->style & SS_NOTIFY)) return w->parent;
    // The button type is a number held in the low style bits, not a flag, so it is masked out and
    // compared whole. Only one step up is taken, even if the parent is itself a group box.
    if (w->className == WC_BUTTONA && (w->style & BS_TYPEMASK) == BS_GROUPBOX) return w->parent;
    return hwnd;
}

void SetCursorMessage(HWND hwnd, UINT mouseMsg)
{
    HWND target = UnderMouse(hwnd);
    // The low word carries the hit-test code and the high word the mouse message, which lets a
    // handler tell a press from a move.
    SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, static_cast<WORD>(mouseMsg)));
}

}  // namespace

namespace input {

bool MoveMouse(HWND hwnd)
{
    if (!IsWindowVisible(hwnd)) return false;
    SetCursorMessage(hwnd, WM_MOUSEMOVE);
    return true;
}

bool MouseDown(HWND hwnd)
{
    if (!IsWindowVisible(hwnd)) return false;
    SetCursorMessage(hwnd, WM_LBUTTONDOWN);
    return true;
}

bool MouseUp(HWND hwnd)
{
    if (!IsWindowVisible(hwnd)) return false;
    SetCursorMessage(hwnd, WM_LBUTTONUP);
    return true;
}

bool Click(HWND hwnd)
{
    if (!Reachable(hwnd)) return false;
    MoveMouse(hwnd);
    MouseDown(hwnd);
    // Focus moves between press and release, so the control losing it hears of that before
    // BM_CLICK acts.
    if (IsClass(hwnd, WC_BUTTONA) || IsClass(hwnd, WC_EDITA) || IsClass(hwnd, TRACKBAR_CLASSA)) SetFocus(hwnd);
    MouseUp(hwnd);
    if (IsClass(hwnd, WC_BUTTONA)) SendMessageA(hwnd, BM_CLICK, 0, 0);
    return true;
}

bool Type(HWND edit, std::string_view text)
{
    if (!Reachable(edit) || !IsClass(edit, WC_EDITA)) return false;
    SetFocus(edit);
    // The cast stops sign extension: where char is signed, byte 0xE9 would otherwise arrive as a
    // huge value instead of 233.
    for (char c : text) SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    return true;
}

bool Select(HWND edit, int start, int end)
{
    if (!Reachable(edit) || !IsClass(edit, WC_EDITA)) return false;
    SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(start), end);
    return true;
}

bool ReplaceText(HWND edit, std::string_view text)
{
    if (!Reachable(edit) || !IsClass(edit, WC_EDITA)) return false;
    SetFocus(edit);
    // The range 0 to -1 selects the whole text, so the first character typed replaces it. An empty
    // text sends no characters; Clear is the call that empties an edit.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return Type(edit, text);
}

bool Clear(HWND edit)
{
    if (!Reachable(edit) || !IsClass(edit, WC_EDITA)) return false;
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_KEYDOWN, VK_DELETE, 1);
    return true;
}

bool DragSlider(HWND trackbar, LONG position)
{
    if (!Reachable(trackbar) || !IsClass(trackbar, TRACKBAR_CLASSA)) return false;
    SetFocus(trackbar);
    TrackbarTrack(trackbar, position);
    TrackbarRelease(trackbar);
    return true;
}

bool TrackSlider(HWND trackbar, LONG position)
{
    if (!Reachable(trackbar) || !IsClass(trackbar, TRACKBAR_CLASSA)) return false;
    SetFocus(trackbar);
    TrackbarTrack(trackbar, position);
    return true;
}

bool ReleaseSlider(HWND trackbar)
{
    if (!Reachable(trackbar) || !IsClass(trackbar, TRACKBAR_CLASSA)) return false;
    TrackbarRelease(trackbar);
    return true;
}

bool PressKey(HWND hwnd, WPARAM key)
{
    if (!Reachable(hwnd)) return false;
    SetFocus(hwnd);
    // F1 becomes WM_HELP rather than a key message, and the result tells whether a handler
    // returned nonzero. Other keys give true once sent.
    if (key == VK_F1) return PressF1(hwnd) != 0;
    SendMessageA(hwnd, WM_KEYDOWN, key, 1);
    return true;
}

bool PressArrow(HWND updown, bool up)
{
    if (!Reachable(updown) || !IsClass(updown, UPDOWN_CLASSA)) return false;
    UpDownStep(updown, up);
    return true;
}

LRESULT PressF1(HWND hwnd)
{
    if (!IsWindow(hwnd)) return 0;
    SetFocus(hwnd);
    // Lives on the stack, so a WM_HELP handler may use the pointer only until it returns.
    HELPINFO info{};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(hwnd);
    info.hItemHandle = hwnd;
    return SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

bool SelectTab(HWND tabs, int index)
{
    if (!Reachable(tabs) || !IsClass(tabs, WC_TABCONTROLA)) return false;
    return TabSelect(tabs, index);
}

bool Close(HWND hwnd)
{
    // Child windows are refused. True means WM_CLOSE was sent, not that the window went away,
    // since its procedure may decline.
    if (!IsWindow(hwnd) || (WindowStyle(hwnd) & WS_CHILD)) return false;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    return true;
}

}  // namespace input
