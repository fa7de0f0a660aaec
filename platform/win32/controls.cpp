/*
 * Implements the window procedures of the six control classes, whose state lives in the shared
 * Window record found by handle. A message changes that record, reports the change through Changed
 * or TextChanged, and then, where the control has news for its parent, sends it a message. Both
 * steps can run code that destroys the control, so the procedures look the handle up again before
 * going on. The functions in win32_detail play user actions such as stepping, dragging and picking
 * a tab, and unlike the plain set messages they send the scroll or tab notifications.
 */
#include "platform/win32/controls.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "platform/win32/input.h"
#include "platform/win32/window_impl.h"

using namespace win32_detail;

namespace {

// The parent gets the control id in the low word and the code in the high word of wParam. Its
// handler may destroy the control, so callers make this their last step and do not touch the
// Window afterwards. A control without a parent notifies nobody.
void Notify(HWND control, WORD code)
{
    Window* w = Find(control);
    if (!w || !w->parent) return;
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                 reinterpret_cast<LPARAM>(control));
}

DWORD ButtonType(const Window* w) { return w->style & BS_TYPEMASK; }
bool IsRadio(const Window* w)
{
    return w->className == WC_BUTTONA && (ButtonType(w) == BS_AUTORADIOBUTTON || ButtonType(w) == BS_RADIOBUTTON);
}

// The radio group of `hwnd`: from the nearest sibling at or before it that
// starts a group (WS_GROUP) up to the next one.
std::vector<HWND> RadioGroup(HWND hwnd)
{
    std::vector<HWND> group;
    HWND start = hwnd;
    for (HWND h = hwnd; h; h = GetNextSibling(h, false)) {
        start = h;
        if (WindowStyle(h) & WS_GROUP) break;
    }
    for (HWND h = start; h; h = GetNextSibling(h, true)) {
        // The starting sibling usually carries WS_GROUP itself, so it is exempt from the test that
        // ends the group. Siblings that are not radio buttons are passed over without ending it.
        if (h != start && (WindowStyle(h) & WS_GROUP)) break;
        if (Window* w = Find(h); w && IsRadio(w)) group.push_back(h);
    }
    return group;
}

// Counts an invalidation even when the state stays the same, but reports a change only when it
// differs.
void SetCheck(Window* w, int check)
{
    bool changed = w->checked != check;
    w->checked = check;
    w->invalidations++;
    if (changed) Changed(w->handle, WindowState::Check);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case BM_GETCHECK:
        return w->checked;
    case BM_SETCHECK:
        SetCheck(w, static_cast<int>(wParam));
        return 0;
    case BM_CLICK: {
        // A disabled button or a group box swallows the click, so the parent sees no BN_CLICKED.
        if (w->style & WS_DISABLED || ButtonType(w) == BS_GROUPBOX) return 0;
        if (ButtonType(w) == BS_AUTOCHECKBOX) {
            SetCheck(w, w->checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        } else if (ButtonType(w) == BS_AUTORADIOBUTTON) {
            // RadioGroup returns its own list of handles, so handlers that run during these
            // messages cannot disturb the loop. Plain BS_RADIOBUTTON siblings belong to the group
            // too and are cleared with the rest.
            for (HWND other : RadioGroup(hwnd)) SendMessageA(other, BM_SETCHECK, other == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        // Sent after the check state is updated, so a handler that asks for BM_GETCHECK sees the
        // new value. The non-automatic check box and radio types only notify and leave the state
        // to the parent.
        Notify(hwnd, BN_CLICKED);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The up-down that takes `edit` as buddy and answers the arrow keys, if any.
HWND ArrowKeyUpDown(HWND edit)
{
    Window* e = Find(edit);
    if (!e) return nullptr;
    Window* p = Find(e->parent);
    if (!p) return nullptr;
    for (HWND h : p->children) {
        Window* u = Find(h);
        if (u && u->className == UPDOWN_CLASSA && u->buddy == edit && (u->style & UDS_ARROWKEYS)) return h;
    }
    return nullptr;
}

// Every edit made by typing or EM_REPLACESEL ends here. The selection is clamped first because the
// text may have become shorter than the stored offsets. With "1234", selection 1 to 3 and the text
// "9", the result is "194" with the caret at 2. An empty selection inserts at the caret, and an
// empty text deletes the selection.
void EditReplaceSelection(HWND hwnd, const std::string& text)
{
    Window* w = Find(hwnd);
    if (!w) return;
    int len = static_cast<int>(w->text.size());
    int a = std::clamp(std::min(w->selStart, w->selEnd), 0, len);
    int b = std::clamp(std::max(w->selStart, w->selEnd), 0, len);
    w->text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), text);
    w->selStart = w->selEnd = a + static_cast<int>(text.size());
    w->invalidations++;
    TextChanged(hwnd);
    Changed(hwnd, WindowState::Selection);
    Notify(hwnd, EN_CHANGE);
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_SETTEXT:
        DefWindowProcA(hwnd, msg, wParam, lParam);
        // Storing the text may have led to the control being destroyed, so the old pointer is not
        // used again.
        w = Find(hwnd);
        if (!w) return TRUE;
        // The old offsets mean nothing in the new text, so the caret returns to the start.
        w->selStart = w->selEnd = 0;
        Changed(hwnd, WindowState::Selection);
        Notify(hwnd, EN_CHANGE);
        return TRUE;
    case EM_SETSEL: {
        int len = static_cast<int>(w->text.size());
        auto start = static_cast<int>(static_cast<intptr_t>(wParam));
        auto end = static_cast<int>(lParam);
        if (start == -1) {  // deselect, caret where the selection ended
            w->selStart = w->selEnd;
        } else {
            // An end of -1 means the end of the text, so 0 and -1 select everything. Reversed ends
            // are put in order: 5 and 2 in a ten-character text select 2 to 5.
            if (end == -1 || end > len) end = len;
            start = std::clamp(start, 0, len);
            end = std::clamp(end, 0, len);
            w->selStart = std::min(start, end);
            w->selEnd = std::max(start, end);
        }
        Changed(hwnd, WindowState::Selection);
        return 0;
    }
    case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(w->selStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(w->selEnd);
        return MAKELONG(static_cast<WORD>(w->selStart), static_cast<WORD>(w->selEnd));
    case EM_REPLACESEL:
        EditReplaceSelection(hwnd, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
        return 0;
    case WM_CHAR: {
        if (w->style & WS_DISABLED) return 0;
        auto c = static_cast<char>(wParam);
        if (c == '\b') {
            // With nothing selected, backspace first widens the selection by one character to the
            // left and then deletes it. At the start of the text it returns early, without
            // EN_CHANGE.
            if (w->selStart == w->selEnd) {
                if (w->selStart == 0) return 0;
                w->selStart--;
            }
            EditReplaceSelection(hwnd, "");
            return 0;
        }
        // A digits-only edit refuses every other character.
        if ((w->style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) return 0;
        EditReplaceSelection(hwnd, std::string(1, c));
        return 0;
    }
    case WM_KEYDOWN:
        if (w->style & WS_DISABLED) return 0;
        if (wParam == VK_DELETE) {
            // The mirror image of backspace: the selection grows one character to the right, and
            // at the end of the text nothing happens.
            if (w->selStart == w->selEnd) {
                if (w->selEnd >= static_cast<int>(w->text.size())) return 0;
                w->selEnd++;
            }
            EditReplaceSelection(hwnd, "");
        } else if (wParam == VK_UP || wParam == VK_DOWN) {
            // The edit does not change its own text here; the up-down steps and writes the new
            // number back if it has UDS_SETBUDDYINT.
            if (HWND ud = ArrowKeyUpDown(hwnd)) win32_detail::UpDownStep(ud, wParam == VK_UP);
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Only the two thumb codes carry the position, cut to 16 bits, in the high word. For the other
// codes that word is 0 and the parent has to ask with TBM_GETPOS. The control is looked up on
// every call, so a second notification is dropped if the first destroyed it.
void TrackbarNotify(HWND hwnd, WORD code)
{
    Window* w = Find(hwnd);
    if (!w || !w->parent) return;
    WORD hi = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(w->pos) : 0;
    UINT msg = (w->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessageA(w->parent, msg, MAKEWPARAM(code, hi), reinterpret_cast<LPARAM>(hwnd));
}

// The range may run backwards, and std::clamp needs its bounds in order, hence the min and max. In
// a range of 100..0, 120 becomes 100.
LONG ClampPos(const Window* w, LONG v) { return std::clamp(v, std::min(w->rangeMin, w->rangeMax), std::max(w->rangeMin, w->rangeMax)); }

// Trackbar and up-down state, told to the presenter when it changes.
void SetPos(Window* w, LONG v)
{
    v = ClampPos(w, v);
    // Compared after clamping, so pushing against an end of the range reports no change.
    if (v == w->pos) return;
    w->pos = v;
    Changed(w->handle, WindowState::Position);
}

// A trackbar keeps its position inside the range; an up-down keeps its own
// until it is next set or stepped.
void SetRange(Window* w, LONG lo, LONG hi, bool clampPos = true)
{
    w->rangeMin = lo;
    w->rangeMax = hi;
    Changed(w->handle, WindowState::Range);
    if (clampPos && Find(w->handle)) SetPos(w, w->pos);
}

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case TBM_GETPOS: return w->pos;
    case TBM_GETRANGEMIN: return w->rangeMin;
    case TBM_GETRANGEMAX: return w->rangeMax;
    case TBM_SETPOS:
        w->invalidations++;
        SetPos(w, static_cast<LONG>(lParam));
        return 0;
    case TBM_SETRANGE:
        // Two signed 16-bit values packed in lParam.
        SetRange(w, static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                 static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))));
        return 0;
    case TBM_SETRANGEMIN:
        SetRange(w, static_cast<LONG>(lParam), w->rangeMax);
        return 0;
    case TBM_SETRANGEMAX:
        SetRange(w, w->rangeMin, static_cast<LONG>(lParam));
        return 0;
    case TBM_SETPAGESIZE: {
        LONG old = w->pageSize;
        w->pageSize = static_cast<LONG>(lParam);
        Changed(hwnd, WindowState::Range);
        return old;
    }
    case TBM_GETPAGESIZE: return w->pageSize;
    case TBM_SETLINESIZE: {
        LONG old = w->lineSize;
        w->lineSize = static_cast<LONG>(lParam);
        Changed(hwnd, WindowState::Range);
        return old;
    }
    case TBM_GETLINESIZE: return w->lineSize;
    case WM_KEYDOWN: {
        if (w->style & WS_DISABLED) return 0;
        // Up, left and page up lower the position; down, right and page down raise it.
        WORD code;
        LONG delta;
        switch (wParam) {
        case VK_PRIOR: code = TB_PAGEUP; delta = -w->pageSize; break;
        case VK_NEXT: code = TB_PAGEDOWN; delta = w->pageSize; break;
        case VK_LEFT: case VK_UP: code = TB_LINEUP; delta = -w->lineSize; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; delta = w->lineSize; break;
        default: return 0;
        }
        // SetPos stops at the range: from 95 in 0..100 a page of 10 ends at 100. The parent is
        // notified even when the position could not move.
        SetPos(w, w->pos + delta);
        TrackbarNotify(hwnd, code);
        TrackbarNotify(hwnd, TB_ENDTRACK);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Widening to 64 bits before negating keeps the lowest LONG from overflowing. Commas go in from
// the right while the sign is still off, so it is not counted as a digit: -1234567 gives
// "1234,567", then "1,234,567", then "-1,234,567". The loop stops before index 0, so 123 gets no
// leading comma.
std::string FormatUpDown(LONG v, bool thousands)
{
    std::string digits = std::to_string(v < 0 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    if (thousands) {
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    }
    return v < 0 ? "-" + digits : digits;
}

void SetBuddy(Window* w, HWND buddy)
{
    w->buddy = buddy;
    Changed(w->handle, WindowState::Buddy);
}

void UpDownWriteBuddy(Window* w)
{
    // Without UDS_SETBUDDYINT the up-down keeps its position to itself and the buddy's text is
    // neither written nor read.
    if (!(w->style & UDS_SETBUDDYINT) || !Find(w->buddy)) return;
    // A buddy that already shows the position is left alone (and so sends
    // no change notification).
    std::string text = FormatUpDown(w->pos, !(w->style & UDS_NOTHOUSANDS));
    if (WindowText(w->buddy) != text) SetWindowTextA(w->buddy, text.c_str());
}

// The buddy's text as a position, when it reads as one.
bool UpDownReadBuddy(const Window* w, LONG* value)
{
    if (!(w->style & UDS_SETBUDDYINT) || !Find(w->buddy)) return false;
    std::string text = WindowText(w->buddy);
    // Commas are dropped wherever they stand, so "1,234" reads as 1234.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    LONG v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text has to be a number that fits. Empty text, a leading plus or space, trailing
    // characters and overflow all fail, and *value is then left as it was, which UpDownStep relies
    // on for its fallback.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    *value = v;
    return true;
}

LRESULT UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_CREATE:
        SetRange(w, 100, 0, false);  // Win32's default range runs backwards, 100..0
        // The automatic buddy is the sibling just before this one, so the edit has to be created
        // before its up-down.
        if (w->style & UDS_AUTOBUDDY) SetBuddy(w, GetNextSibling(hwnd, false));
        return 0;
    case UDM_SETBUDDY: {
        HWND old = w->buddy;
        SetBuddy(w, reinterpret_cast<HWND>(wParam));
        return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(w->buddy);
    case UDM_SETRANGE:
        // The upper end is in the low word and the lower end in the high word, the reverse of
        // TBM_SETRANGE. UDM_GETRANGE packs its answer the same way.
        SetRange(w, static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))),
                 static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))), false);
        return 0;
    case UDM_GETRANGE:
        return MAKELONG(static_cast<WORD>(w->rangeMax), static_cast<WORD>(w->rangeMin));
    case UDM_SETRANGE32:
        SetRange(w, static_cast<LONG>(static_cast<intptr_t>(wParam)), static_cast<LONG>(lParam), false);
        return 0;
    case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<INT*>(wParam) = w->rangeMin;
        if (lParam) *reinterpret_cast<INT*>(lParam) = w->rangeMax;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        LONG old = w->pos;
        LONG v = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))) : static_cast<LONG>(lParam);
        SetPos(w, v);
        // The buddy is written even when the position did not move, which replaces whatever the
        // user had typed there. The lookup guards against the up-down having been destroyed while
        // the new position was reported.
        if (Find(hwnd)) UpDownWriteBuddy(w);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        LONG v = 0;
        // A number typed into the buddy becomes the position when it is read. One outside the
        // range is refused rather than clamped: with 0..100 and "150", the old position is kept
        // and returned.
        bool ok = UpDownReadBuddy(w, &v) && v == ClampPos(w, v);
        if (ok) SetPos(w, v);
        // The flag reports an error only when the up-down is meant to keep its number in the
        // buddy; without UDS_SETBUDDYINT there is nothing to misread.
        if (msg == UDM_GETPOS32 && lParam) *reinterpret_cast<BOOL*>(lParam) = ok || !(w->style & UDS_SETBUDDYINT) ? FALSE : TRUE;
        return msg == UDM_GETPOS ? MAKELONG(static_cast<WORD>(w->pos), ok ? 0 : 1) : w->pos;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// An index of -1 means no current tab. No WM_NOTIFY is sent from here; TabSelect adds those
// messages around it.
void SetCurSel(Window* w, int index)
{
    if (w->curSel == index) return;
    w->curSel = index;
    Changed(w->handle, WindowState::Selection);
}

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    auto count = static_cast<int>(w->tabs.size());
    auto index = static_cast<int>(static_cast<intptr_t>(wParam));
    switch (msg) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_GETITEMA: {
        auto* item = reinterpret_cast<TCITEMA*>(lParam);
        if (!item || index < 0 || index >= count) return FALSE;
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            const std::string& text = w->tabs[static_cast<size_t>(index)];
            // Leaves room for the terminator: "General" with cchTextMax 4 gives "Gen".
            size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
            text.copy(item->pszText, n);
            item->pszText[n] = '\0';
        }
        return TRUE;
    }
    case TCM_INSERTITEMA: {
        const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
        if (!item || index < 0) return -1;
        // An index past the end appends, and the index really used is returned.
        index = std::min(index, count);
        std::string text = (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "";
        w->tabs.insert(w->tabs.begin() + index, std::move(text));
        Changed(hwnd, WindowState::Items);
        if ((w = Find(hwnd)) == nullptr) return index;
        // Tabs at or after the insertion point move up one, so the index follows to keep the same
        // tab current: with tab 1 current, inserting at 0 makes it 2.
        if (w->curSel < 0) SetCurSel(w, 0);
        else if (index <= w->curSel) SetCurSel(w, w->curSel + 1);
        return index;
    }
    case TCM_DELETEITEM:
        if (index < 0 || index >= count) return FALSE;
        w->tabs.erase(w->tabs.begin() + index);
        Changed(hwnd, WindowState::Items);
        if ((w = Find(hwnd)) == nullptr) return TRUE;
        // Deleting the current tab leaves none selected rather than choosing a neighbour. Deleting
        // an earlier one shifts the index: with tab 2 current, deleting 0 makes it 1.
        if (index == w->curSel) SetCurSel(w, -1);
        else if (index < w->curSel) SetCurSel(w, w->curSel - 1);
        return TRUE;
    case TCM_DELETEALLITEMS:
        w->tabs.clear();
        Changed(hwnd, WindowState::Items);
        if ((w = Find(hwnd)) != nullptr) SetCurSel(w, -1);
        return TRUE;
    case TCM_GETCURSEL: return w->curSel;
    case TCM_SETCURSEL: {
        int old = w->curSel;
        if (index < 0 || index >= count) return -1;
        SetCurSel(w, index);
        return old;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

namespace win32_detail {

void UpDownStep(HWND hwnd, bool up)
{
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_DISABLED)) return;
    LONG current = w->pos;
    // A number typed into the buddy is the starting point and may lie outside the range; if the
    // text does not read as one, the stored position is used.
    UpDownReadBuddy(w, &current);
    LONG lo = std::min(w->rangeMin, w->rangeMax), hi = std::max(w->rangeMin, w->rangeMax);
    // "Up" moves toward the upper end of the range, whichever way it runs.
    LONG step = (up == (w->rangeMax >= w->rangeMin)) ? 1 : -1;
    // In the default range 100..0, up from 40 gives 39; in 0..100 it gives 41.
    LONG next = current + step;
    if (next < lo || next > hi) {
        // Without UDS_WRAP a step past the end stays at the limit, and a typed 150 in 0..100 is
        // pulled back to 100. With it, up from 100 continues at 0.
        if (!(w->style & UDS_WRAP)) next = std::clamp(current, lo, hi);
        else next = next < lo ? hi : lo;
    }
    // Stops only when the stored position agrees as well. If the position is 40 and the user typed
    // 100, up in 0..100 cannot move, but the 100 still has to be stored and reported.
    if (next == current && current == w->pos) return;
    SetPos(w, next);
    if (!Find(hwnd)) return;
    UpDownWriteBuddy(w);
    // Writing the buddy can send EN_CHANGE to the parent, whose handler may destroy the up-down.
    w = Find(hwnd);
    if (!w || !w->parent) return;
    // Kept in a local because the first message may destroy the up-down before the second is sent.
    HWND parent = w->parent;
    SendMessageA(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hwnd));
    SendMessageA(parent, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(next)), reinterpret_cast<LPARAM>(hwnd));
}

void TrackbarTrack(HWND hwnd, LONG target)
{
    Window* w = Find(hwnd);
    if (!w || (w->style & WS_DISABLED)) return;
    target = ClampPos(w, target);
    // The thumb passes every position between, as a drag reports them.
    while ((w = Find(hwnd)) && w->pos != target) {
        // Moving from 30 to 33 sends TB_THUMBTRACK for 31, 32 and 33. The lookup in the loop
        // condition ends the drag if a handler destroys the trackbar.
        SetPos(w, w->pos + (w->pos < target ? 1 : -1));
        TrackbarNotify(hwnd, TB_THUMBTRACK);
    }
}

// Ends a drag begun with TrackbarTrack: the final position goes out first, then TB_ENDTRACK.
void TrackbarRelease(HWND hwnd)
{
    if (!Find(hwnd)) return;
    TrackbarNotify(hwnd, TB_THUMBPOSITION);
    TrackbarNotify(hwnd, TB_ENDTRACK);
}

// Plays a user's click on a tab. The parent is asked first and can refuse, then the selection
// changes, and only then is TCN_SELCHANGE sent, so its handler already reads the new tab. Picking
// the current tab succeeds without any message.
bool TabSelect(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w || index < 0 || index >= static_cast<int>(w->tabs.size())) return false;
    if (index == w->curSel) return true;
    NMHDR header{hwnd, static_cast<UINT_PTR>(w->id), TCN_SELCHANGING};
    HWND parent = w->parent;
    if (SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header))) return false;
    // The handler may have destroyed the control or removed tabs, so both the window and the index
    // are checked again.
    w = Find(hwnd);
    if (!w || index >= static_cast<int>(w->tabs.size())) return false;
    SetCurSel(w, index);
    header.code = TCN_SELCHANGE;
    SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    return true;
}

}  // namespace win32_detail

void RegisterCommonControlClasses()
{
    static bool done = false;
    if (done) return;
    // Set before the classes are registered, so a nested call returns at once.
    done = true;
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EnsureClass(WC_BUTTONA, ButtonProc, arrow);
    EnsureClass(WC_STATICA, StaticProc, arrow);
    EnsureClass(WC_EDITA, EditProc, LoadCursorA(nullptr, IDC_IBEAM));
    EnsureClass(TRACKBAR_CLASSA, TrackbarProc, arrow);
    EnsureClass(UPDOWN_CLASSA, UpDownProc, arrow);
    EnsureClass(WC_TABCONTROLA, TabProc, arrow);
}

void InitCommonControls() { RegisterCommonControlClasses(); }
