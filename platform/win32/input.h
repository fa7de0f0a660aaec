// The input driver: does what a user does to the windows and produces the
// messages the real controls would send. Tests use it; a desktop backend
// feeds the same calls from the toolkit's events. Every action on a disabled
// or hidden control does nothing and returns false, as a user cannot reach it.
#pragma once
#include <string_view>

#include "platform/win32/window.h"

inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_PRIOR = 0x21;  // Page Up
inline constexpr WPARAM VK_NEXT = 0x22;   // Page Down
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;
inline constexpr WPARAM VK_DELETE = 0x2E;
inline constexpr WPARAM VK_F1 = 0x70;

namespace input {

// The mouse rests over `hwnd` (WM_SETCURSOR with WM_MOUSEMOVE). A static
// control without SS_NOTIFY and a group box are transparent to the mouse: the
// window under the mouse is then their parent.
bool MoveMouse(HWND hwnd);
// Left button down and up over `hwnd` (WM_SETCURSOR with each button message);
// a button clicked this way then acts (BN_CLICKED, with check box and radio
// state changes).
bool Click(HWND hwnd);
bool MouseDown(HWND hwnd);
bool MouseUp(HWND hwnd);

// Typing into an edit: focus, then one WM_CHAR per character at the caret,
// replacing the selection; each accepted character sends EN_CHANGE.
bool Type(HWND edit, std::string_view text);
// The user selects characters start..end of the edit (the caret at end).
bool Select(HWND edit, int start, int end);
// Select everything in the edit (one EM_SETSEL), then type.
bool ReplaceText(HWND edit, std::string_view text);
// Select everything and press Delete: one EN_CHANGE.
bool Clear(HWND edit);

// Drag a trackbar's thumb to `position`: TB_THUMBTRACK for every position on
// the way, then TB_THUMBPOSITION and TB_ENDTRACK.
bool DragSlider(HWND trackbar, LONG position);
// The same drag in its parts, as a pointer reports it: the thumb held and
// moved (TB_THUMBTRACK for every position on the way), then let go.
bool TrackSlider(HWND trackbar, LONG position);
bool ReleaseSlider(HWND trackbar);
// A key on the focused control: Page Up/Down and arrows on a trackbar, arrows
// on an edit whose up-down answers them.
bool PressKey(HWND hwnd, WPARAM key);
// One press of an up-down arrow: the buddy is rewritten (EN_CHANGE) and the
// parent gets WM_VSCROLL.
bool PressArrow(HWND updown, bool up);
// F1 with `hwnd` focused: WM_HELP to it, passed up the parents until handled.
LRESULT PressF1(HWND hwnd);
// A click on tab `index`: TCN_SELCHANGING to the parent, which may keep the
// current tab, then the change and TCN_SELCHANGE.
bool SelectTab(HWND tabs, int index);
// The close box of a top-level window: WM_CLOSE.
bool Close(HWND hwnd);

}  // namespace input

namespace win32_detail {
void UpDownStep(HWND updown, bool up);
void TrackbarTrack(HWND trackbar, LONG target);
void TrackbarRelease(HWND trackbar);
bool TabSelect(HWND tabs, int index);
}  // namespace win32_detail
