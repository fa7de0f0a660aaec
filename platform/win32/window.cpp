/*
 * Keeps one table of windows and one of classes, and runs messages against them as plain nested
 * calls. CreateWindowExA copies the class's procedure into the new window, SendMessageA looks the
 * handle up and calls that procedure, and DefWindowProcA supplies the default behaviour. An
 * optional presenter is told of changes so that it can mirror the windows. Procedures and
 * presenter callbacks run inside these functions and may destroy windows, so a Window pointer
 * obtained before such a call may dangle after it and has to be looked up again with Find.
 */
#include "platform/win32/window.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>
#include <unordered_map>
#include <utility>

#include "platform/win32/controls.h"
#include "platform/win32/window_impl.h"

namespace win32_detail {
namespace {

struct ClassLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

struct ClassInfo {
    std::string name;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr;
};

struct State {
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::map<std::string, ClassInfo, ClassLess> classes;
    // The last handle given out. NewHandle adds four before it returns, so the first window gets
    // 0x10004.
    uintptr_t next = 0x10000;
    HWND focus = nullptr;
    HCURSOR cursor = nullptr;
    WindowPresenter* presenter = nullptr;
};

// The shared state is built on first use, so code that runs during static initialization of
// another source file can already reach it.
State& S()
{
    static State state;
    return state;
}

// Handles start well above the integer-resource range and step by four, so a
// handle is never confused with a small integer.
HWND NewHandle()
{
    State& s = S();
    s.next += 4;
    return reinterpret_cast<HWND>(s.next);
}

// The desktop: a window of the table with no class procedure of note.
LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Announces `hwnd` and then its children, in creation order.
void AnnounceTree(WindowPresenter* presenter, HWND hwnd)
{
    presenter->WindowCreated(hwnd);
    Window* w = Find(hwnd);
    if (!w) return;
    // The list is copied because WindowCreated may create or destroy windows, which would change
    // the vector under the loop or free its owner.
    std::vector<HWND> children = w->children;
    for (HWND child : children) AnnounceTree(presenter, child);
}

}  // namespace

void Changed(HWND hwnd, WindowState what)
{
    if (WindowPresenter* p = S().presenter) p->WindowStateChanged(hwnd, what);
}

void TextChanged(HWND hwnd)
{
    if (WindowPresenter* p = S().presenter) p->WindowTextChanged(hwnd);
}

Window* Find(HWND hwnd)
{
    auto& windows = S().windows;
    auto it = windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == windows.end() ? nullptr : it->second.get();
}

void EnsureClass(LPCSTR name, WNDPROC proc, HCURSOR cursor)
{
    auto& classes = S().classes;
    // The first registration wins: a repeated call leaves the entry alone, so a cursor set through
    // SetClassLongPtrA is not put back.
    if (classes.find(name) != classes.end()) return;
    classes[name] = ClassInfo{name, proc, cursor};
}

// The pointer leads into a std::map, whose entries do not move when others are added. It stays
// good until UnregisterClassA erases that class.
ClassInfo* FindClass(const std::string& name)
{
    auto& classes = S().classes;
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : &it->second;
}

}  // namespace win32_detail

using namespace win32_detail;

WindowPresenter* SetWindowPresenter(WindowPresenter* presenter)
{
    // The presenter is installed before the windows are announced, so changes its callbacks cause
    // are reported to it as well. Passing null just detaches the old one.
    WindowPresenter* old = std::exchange(S().presenter, presenter);
    if (!presenter) return old;
    // Handles grow with creation, so sorting them gives creation order.
    std::vector<HWND> tops;
    // Handles are gathered before any callback runs: the hash table has no useful order, and a
    // callback that creates a window could rehash it during the loop.
    for (const auto& [handle, w] : S().windows) {
        if (!w->parent) tops.push_back(w->handle);
    }
    std::sort(tops.begin(), tops.end(), [](HWND a, HWND b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    for (HWND top : tops) AnnounceTree(presenter, top);
    return old;
}

WindowPresenter* GetWindowPresenter() { return S().presenter; }

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    // EnsureClass ignores a duplicate silently, so the duplicate has to be caught here for the
    // caller to get 0.
    if (FindClass(wc->lpszClassName)) return 0;
    EnsureClass(wc->lpszClassName, wc->lpfnWndProc, wc->hCursor);
    return 1;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    if (!className) return FALSE;
    // Live windows of the class keep working, because each holds its own copy of the procedure.
    // Lookups by class name, such as the class cursor, find nothing from then on.
    return S().classes.erase(className) ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // This has to come before the class lookup, or the first control a program creates would not
    // find its class.
    RegisterCommonControlClasses();
    if (!className) return nullptr;
    ClassInfo* cls = FindClass(className);
    if (!cls) return nullptr;
    if (parent && !Find(parent)) return nullptr;
    auto window = std::make_unique<Window>();
    HWND hwnd = NewHandle();
    window->handle = hwnd;
    window->className = cls->name;
    window->text = windowName ? windowName : "";
    window->style = style;
    window->exStyle = exStyle;
    // Right and bottom are exclusive: x 10 with width 100 is stored as 10 to 110.
    window->rect = RECT{x, y, x + width, y + height};
    window->parent = parent;
    // For a window without WS_CHILD the menu argument is no control id, so the id stays 0.
    window->id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<uintptr_t>(menu)) : 0;
    window->proc = cls->proc;
    window->instance = instance;
    // The window enters the table and its parent's list before WM_CREATE, since SendMessageA finds
    // the procedure through the table. The presenter hears of it first too, so what the procedure
    // changes while handling WM_CREATE concerns a window it already knows. The message carries
    // param itself in lParam.
    S().windows.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
    if (Window* p = Find(parent)) p->children.push_back(hwnd);
    if (WindowPresenter* p = S().presenter) p->WindowCreated(hwnd);
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Each destroyed child removes itself from this window's list, so the loop needs a copy.
    std::vector<HWND> children = w->children;
    for (HWND child : children) DestroyWindow(child);
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    // The procedure may have destroyed this window itself while handling WM_DESTROY. That counts
    // as success, and the old pointer must not be touched. The same holds after the presenter's
    // callback below.
    w = Find(hwnd);
    if (!w) return TRUE;
    if (WindowPresenter* p = S().presenter) {
        p->WindowDestroyed(hwnd);
        w = Find(hwnd);
        if (!w) return TRUE;
    }
    if (Window* p = Find(w->parent)) {
        auto& c = p->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    // The focus is cleared before the entry goes, so the next SetFocus does not hand out a dead
    // handle as the previous window.
    if (S().focus == hwnd) S().focus = nullptr;
    S().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The call returns when the procedure does. A dead handle gives 0, which callers cannot tell
    // from a procedure that answered 0.
    Window* w = Find(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        w->invalidations++;
        // The text and the count are updated first, so a presenter that reads the window back sees
        // the new state. The window is not used after this call, as the callback may destroy it.
        TextChanged(hwnd);
        return TRUE;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // wParam is the buffer size with the terminator: for "Hello" and size 4, three characters
        // are copied, the terminator goes to buffer[3] and the result is 3.
        size_t n = std::min<size_t>(w->text.size(), wParam - 1);
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETCURSOR: {
        // The parent may take the cursor over; otherwise the class cursor.
        HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
        // wParam names the window under the cursor and is passed up unchanged. A parent that ends
        // up in this default code sees a handle other than its own, sets no cursor and returns
        // FALSE, and the child then applies its class cursor.
        if (parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT) {
            if (ClassInfo* cls = FindClass(w->className); cls && cls->cursor) SetCursor(cls->cursor);
        }
        return FALSE;
    }
    case WM_HELP: {
        HWND parent = w->parent;
        // Each ancestor that leaves the message to this default passes it one level higher. The
        // climb stops before the desktop, so unanswered help gives 0.
        if (parent && parent != GetDesktopWindow()) return SendMessageA(parent, WM_HELP, wParam, lParam);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWLP_USERDATA: return w->userData;
    default: break;
    }
    // The dialog slots are 0, 8 and 16, and they exist only on windows marked as dialogs.
    if (!w->isDialog) return 0;
    switch (index) {
    case DWLP_MSGRESULT: return w->msgResult;
    case DWLP_DLGPROC: return w->dlgProc;
    case DWLP_USER: return w->dlgUser;
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Slots whose fields are LONG_PTR share the swap at the end; the procedure, id and style have
    // other types and return from their own cases.
    LONG_PTR* slot = nullptr;
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = static_cast<int>(value);
        return old;
    case GWL_STYLE: {
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        // The exclusive or leaves just the bits that flipped. Going from 0x50000000 to 0x40000000
        // gives 0x10000000, which is WS_VISIBLE, so WindowShown gets false and WindowEnabled is
        // not called.
        auto changed = static_cast<DWORD>(old) ^ w->style;
        if (WindowPresenter* p = S().presenter) {
            if (changed & WS_VISIBLE) p->WindowShown(hwnd, (w->style & WS_VISIBLE) != 0);
            // WindowShown may have destroyed the window, so it is looked up again before its style
            // is read.
            if (changed & WS_DISABLED && Find(hwnd)) p->WindowEnabled(hwnd, (Find(hwnd)->style & WS_DISABLED) == 0);
        }
        return old;
    }
    case GWLP_USERDATA: slot = &w->userData; break;
    default:
        if (!w->isDialog) return 0;
        if (index == DWLP_MSGRESULT) slot = &w->msgResult;
        else if (index == DWLP_DLGPROC) slot = &w->dlgProc;
        else if (index == DWLP_USER) slot = &w->dlgUser;
        else return 0;
    }
    old = *slot;
    *slot = value;
    return old;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w || index != GCLP_HCURSOR) return 0;
    ClassInfo* cls = FindClass(w->className);
    return cls ? reinterpret_cast<ULONG_PTR>(cls->cursor) : 0;
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Find(hwnd);
    if (!w || index != GCLP_HCURSOR) return 0;
    ClassInfo* cls = FindClass(w->className);
    if (!cls) return 0;
    auto old = reinterpret_cast<ULONG_PTR>(cls->cursor);
    // The cursor belongs to the class, so the change reaches every window of that class the next
    // time its default WM_SETCURSOR handling runs.
    cls->cursor = reinterpret_cast<HCURSOR>(value);
    return old;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    Window* w = Find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    size_t n = std::min<size_t>(w->className.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->className.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HWND GetParent(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->parent : nullptr;
}

HWND GetDesktopWindow()
{
    static HWND desktop = nullptr;
    // No window has the null handle, so the first call creates the desktop. A later call creates
    // it again, under a new handle, if it was destroyed meanwhile.
    if (!Find(desktop)) {
        EnsureClass("#32769", DesktopProc, nullptr);
        desktop = CreateWindowExA(0, "#32769", "", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr,
                                  nullptr, nullptr, nullptr);
    }
    return desktop;
}

HWND GetDlgItem(HWND dialog, int id)
{
    Window* w = Find(dialog);
    if (!w) return nullptr;
    // Only direct children are searched. With duplicate ids the one created first is found.
    for (HWND child : w->children) {
        Window* c = Find(child);
        if (c && c->id == id) return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && (w->style & WS_CHILD) ? w->id : 0;
}

HWND GetFirstChild(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && !w->children.empty() ? w->children.front() : nullptr;
}

HWND GetNextSibling(HWND hwnd, bool forward)
{
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    Window* p = Find(w->parent);
    if (!p) return nullptr;
    auto& c = p->children;
    auto it = std::find(c.begin(), c.end(), hwnd);
    if (it == c.end()) return nullptr;
    // The end checks come before the neighbour is read, as stepping past either end of the vector
    // is undefined.
    if (forward) return (it + 1) == c.end() ? nullptr : *(it + 1);
    return it == c.begin() ? nullptr : *(it - 1);
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    // One flag says disabled and the other enable, so equal values mean a change: a disabled
    // window being enabled is TRUE and TRUE, while enabling an enabled one is FALSE and TRUE and
    // sends nothing.
    if ((wasDisabled != FALSE) == (enable != FALSE)) {
        w->invalidations++;
        if (WindowPresenter* p = S().presenter) p->WindowEnabled(hwnd, enable != FALSE);
        SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    BOOL show = cmdShow != SW_HIDE ? TRUE : FALSE;
    // Both sides were reduced to TRUE or FALSE, so they compare directly; a command such as
    // SW_SHOW, which is 5, would never equal a flag.
    if (show == wasVisible) return wasVisible;
    if (show) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (WindowPresenter* p = S().presenter) p->WindowShown(hwnd, show != FALSE);
    SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    // A child is visible only if its ancestors are, up to and including the first window without
    // WS_CHILD. A child under a hidden parent gives FALSE though its own bit is set, and so does a
    // child whose chain ends without such a window.
    for (Window* w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD)) return TRUE;
    }
    return FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    w->rect = RECT{x, y, x + width, y + height};
    if (WindowPresenter* p = S().presenter) p->WindowMoved(hwnd);
    // WM_SIZE is sent even when only the position changed. Width is the low word and height the
    // high word: 640 by 480 arrives as 0x01E00280.
    SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    Window* w = Find(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    Window* w = Find(hwnd);
    // The model has no frame or caption area, so the client area is the whole window moved to the
    // origin: 10, 20, 110, 70 gives 0, 0, 100, 50.
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, LPCRECT, BOOL)
{
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    w->invalidations++;
    Changed(hwnd, WindowState::Paint);
    return TRUE;
}

ULONG InvalidationCount(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->invalidations : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!Find(hwnd)) return FALSE;
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // A dead window or a procedure that ignores WM_GETTEXT writes nothing, so the buffer is made
    // an empty string beforehand.
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

std::string WindowText(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->text : std::string();
}

DWORD WindowStyle(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w ? w->style : 0;
}

HWND SetFocus(HWND hwnd)
{
    HWND old = S().focus;
    if (Find(hwnd)) {
        // The focus moves before the message goes out, so GetFocus inside the handler already
        // gives the new window. A dead or null handle leaves the focus where it was.
        S().focus = hwnd;
        SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() { return Find(S().focus) ? S().focus : nullptr; }

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    // Only the system cursors exist; their handles are fixed small numbers
    // outside the window-handle range.
    if (instance || !IS_INTRESOURCE(name)) return nullptr;
    auto id = reinterpret_cast<uintptr_t>(name);
    // These are the numbers behind IDC_ARROW, IDC_IBEAM and IDC_HAND; a cursor added in window.h
    // has to be added here too.
    if (id != 32512 && id != 32513 && id != 32649) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = S().cursor;
    S().cursor = cursor;
    return old;
}

HCURSOR GetCursor() { return S().cursor; }
