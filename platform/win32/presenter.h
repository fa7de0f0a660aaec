// A presenter shows the window model on a screen. It hears of every change a
// user could see and reads everything else from the model itself (class,
// text, style, rectangle, and control state by the controls' own messages).
// What the user does on the screen goes back through the input driver
// (input.h), so the controls report it exactly as they do headless.
//
// Without a presenter the windows run headless as they always have. Calls
// arrive on the user-interface thread, inside the model call that made the
// change; a presenter may read the model from them but changes nothing.
#pragma once
#include "platform/win32/window.h"

// The parts of a control's state that have no message of their own.
enum class WindowState {
    Check,      // a button's check state
    Range,      // a trackbar's or up-down's range, or a trackbar's page or line size
    Position,   // a trackbar's or up-down's position
    Selection,  // an edit's selection and caret, a tab control's current tab
    Items,      // a tab control's tabs
    Buddy,      // an up-down's buddy
    Paint,      // InvalidateRect: what the window draws may have changed
};

class WindowPresenter {
public:
    // The window is in the table (class, text, style, rectangle, parent)
    // and about to get WM_CREATE; its parent was announced before it. When
    // WM_CREATE refuses the window it is destroyed again at once.
    virtual void WindowCreated(HWND hwnd) = 0;
    // After WM_DESTROY, its children already gone; the handle still answers
    // queries until this returns.
    virtual void WindowDestroyed(HWND hwnd) = 0;
    // New rectangle, in its parent's client coordinates (GetWindowRect).
    virtual void WindowMoved(HWND hwnd) = 0;
    // WS_VISIBLE changed; whether the window is on screen also depends on
    // its parents, as IsWindowVisible tells.
    virtual void WindowShown(HWND hwnd, bool visible) = 0;
    virtual void WindowEnabled(HWND hwnd, bool enabled) = 0;
    virtual void WindowTextChanged(HWND hwnd) = 0;
    virtual void WindowStateChanged(HWND hwnd, WindowState what) = 0;

protected:
    ~WindowPresenter() = default;
};

// Installs `presenter` (null: headless) and returns the one it replaces. The
// windows that exist already are announced to the new presenter as created,
// every parent before its children, in creation order.
WindowPresenter* SetWindowPresenter(WindowPresenter* presenter);
WindowPresenter* GetWindowPresenter();
