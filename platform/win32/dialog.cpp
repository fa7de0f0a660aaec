/*
 * Creates dialogs from templates that modules register, and offers the item helpers and string
 * lookup that go with them. Resources are kept per instance handle as borrowed pointers, so a
 * module has to stay alive until it is unregistered. Creating a dialog makes a hidden frame,
 * records its template, adds the controls in template order and then sends WM_INITDIALOG. Messages
 * to the frame pass through DefDlgProcA, which asks the dialog procedure first and falls back to
 * DefWindowProcA.
 */
#include "platform/win32/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/window_impl.h"

using namespace win32_detail;

namespace {

constexpr LPCSTR kDialogClass = "#32770";

// Never destroyed: modules take their resources back as they unload, which
// may come after this library's own static objects are gone.
std::map<HINSTANCE, std::vector<const ResourceModule*>>& Modules()
{
    static auto* modules = new std::map<HINSTANCE, std::vector<const ResourceModule*>>;
    return *modules;
}

const std::vector<const ResourceModule*>* ModulesOf(HINSTANCE instance)
{
    // Uses find rather than the index operator, so asking about an unknown instance does not add
    // an empty entry.
    auto it = Modules().find(instance);
    return it == Modules().end() ? nullptr : &it->second;
}

void EnsureDialogClass() { EnsureClass(kDialogClass, DefDlgProcA, LoadCursorA(nullptr, IDC_ARROW)); }

// Ties an open dialog to its template, which is borrowed and has to outlive the dialog because
// MapDialogRect reads it later.
struct DialogInfo {
    HWND hwnd;
    const DialogTemplate* tpl;
};
std::vector<DialogInfo>& Dialogs()
{
    static std::vector<DialogInfo> dialogs;
    return dialogs;
}

void ForgetDialog(HWND hwnd)
{
    auto& d = Dialogs();
    // Also sweeps out entries whose windows no longer exist.
    d.erase(std::remove_if(d.begin(), d.end(), [&](const DialogInfo& i) { return i.hwnd == hwnd || !IsWindow(i.hwnd); }), d.end());
}

// Scales the edges rather than the width and height, so neighbours meet without rounding gaps.
// With a base width of 6, x 5 and cx 5 give 7 to 15, and an item at x 10 starts at exactly 15.
RECT ToPixels(SIZE base, SHORT x, SHORT y, SHORT cx, SHORT cy)
{
    RECT r{x, y, x + cx, y + cy};
    r.left = r.left * base.cx / 4;
    r.right = r.right * base.cx / 4;
    r.top = r.top * base.cy / 8;
    r.bottom = r.bottom * base.cy / 8;
    return r;
}

}  // namespace

void RegisterResourceModule(HINSTANCE instance, const ResourceModule& module)
{
    auto& list = Modules()[instance];
    // Registering the same module twice keeps one entry. The order matters, since lookups return
    // the first match.
    if (std::find(list.begin(), list.end(), &module) == list.end()) list.push_back(&module);
}

void UnregisterResourceModules(HINSTANCE instance) { Modules().erase(instance); }

const DialogTemplate* FindDialogTemplate(HINSTANCE instance, int id)
{
    const auto* modules = ModulesOf(instance);
    if (!modules) return nullptr;
    for (const ResourceModule* m : *modules) {
        for (size_t i = 0; i < m->dialogCount; ++i) {
            if (m->dialogs[i]->id == id) return m->dialogs[i];
        }
    }
    return nullptr;
}

const DialogTemplate* DialogTemplateOf(HWND dialog)
{
    for (const DialogInfo& d : Dialogs()) {
        if (d.hwnd == dialog) return d.tpl;
    }
    return nullptr;
}

SIZE DialogBaseUnits(const DialogTemplate& tpl)
{
    // An average character of an n-point dialog font is 3n/4 pixels wide and
    // 13n/8 pixels high at 96 dpi (6 x 13 for 8 points).
    LONG points = tpl.pointSize ? tpl.pointSize : 8;
    // The divisions round down: 9 points give 6 x 14. A template without a size counts as 8
    // points.
    return SIZE{points * 3 / 4, points * 13 / 8};
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    const DialogTemplate* tpl = DialogTemplateOf(dialog);
    if (!tpl || !rect) return FALSE;
    *rect = ToPixels(DialogBaseUnits(*tpl), static_cast<SHORT>(rect->left), static_cast<SHORT>(rect->top),
                     static_cast<SHORT>(rect->right - rect->left), static_cast<SHORT>(rect->bottom - rect->top));
    return TRUE;
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param)
{
    // Templates are found by number only; the id travels in the pointer value, and a real string
    // name is refused.
    if (!IS_INTRESOURCE(templateName)) return nullptr;
    const DialogTemplate* tpl = FindDialogTemplate(instance, static_cast<int>(reinterpret_cast<uintptr_t>(templateName)));
    return tpl ? CreateDialogIndirectParamA(instance, tpl, parent, proc, param) : nullptr;
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND parent, DLGPROC proc, LPARAM param)
{
    if (!tpl || (parent && !IsWindow(parent))) return nullptr;
    EnsureDialogClass();
    SIZE base = DialogBaseUnits(*tpl);
    RECT r = ToPixels(base, 0, 0, tpl->cx, tpl->cy);
    if ((tpl->style & DS_CENTER) && parent) {
        RECT pr{};
        GetClientRect(parent, &pr);
        // The frame starts at 0,0, so r.right and r.bottom are its size. A 300 wide dialog in a
        // 400 wide client area spans 50 to 350.
        r = RECT{(pr.right - r.right) / 2, (pr.bottom - r.bottom) / 2, (pr.right + r.right) / 2, (pr.bottom + r.bottom) / 2};
    }
    // Created without WS_VISIBLE so that it is not shown half built; the template's own flag is
    // honoured after WM_INITDIALOG.
    HWND dlg = CreateWindowExA(0, kDialogClass, "", tpl->style & ~WS_VISIBLE, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, nullptr, instance, nullptr);
    if (!dlg) return nullptr;
    Window* w = Find(dlg);
    w->isDialog = true;
    // Stored only once the frame exists, so the procedure is not called for messages sent while
    // the frame is being created.
    w->dlgProc = reinterpret_cast<LONG_PTR>(proc);
    // Recorded before WM_INITDIALOG so that its handler can already use MapDialogRect.
    Dialogs().push_back(DialogInfo{dlg, tpl});
    for (size_t i = 0; i < tpl->itemCount; ++i) {
        const DialogItemTemplate& item = tpl->items[i];
        RECT ir = ToPixels(base, item.x, item.y, item.cx, item.cy);
        HWND control = CreateWindowExA(0, item.className, item.caption ? item.caption : "",
                                       item.style | WS_CHILD | WS_VISIBLE, ir.left, ir.top, ir.right - ir.left,
                                       ir.bottom - ir.top, dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)),
                                       instance, nullptr);
        if (!control) {
            // One control that cannot be created abandons the whole dialog.
            DestroyWindow(dlg);
            return nullptr;
        }
    }
    SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(GetFirstChild(dlg)), param);
    // The procedure may have destroyed the dialog during WM_INITDIALOG, in which case the caller
    // gets null.
    if (IsWindow(dlg) && (tpl->style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
    return IsWindow(dlg) ? dlg : nullptr;
}

LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    auto proc = reinterpret_cast<DLGPROC>(w->dlgProc);
    // Forgotten before the procedure runs, so MapDialogRect already fails inside its WM_DESTROY
    // handler.
    if (msg == WM_DESTROY) ForgetDialog(hwnd);
    if (proc) {
        // Cleared for each message so that an answer left from an earlier one is not returned
        // again.
        w->msgResult = 0;
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        w = Find(hwnd);
        if (!w) return 0;
        if (handled) {
            // For these two messages the procedure's return value is the answer itself. For others
            // it only means handled, and the answer is msgResult: to refuse TCN_SELCHANGING, a
            // procedure has to set that to non-zero as well as return TRUE.
            if (msg == WM_CTLCOLORSTATIC || msg == WM_INITDIALOG) return handled;
            return w->msgResult;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
    // otherwise.
    std::string text = isSigned ? std::to_string(static_cast<INT>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    // Failure also returns 0, so this flag is the only way to tell it from a real zero. It turns
    // TRUE only after every check has passed.
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    std::string text = WindowText(item);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (isSigned && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t v = 0;
    size_t first = i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // Testing after each digit also keeps the 64-bit total from overflowing on long input.
        if (v > 0xFFFFFFFFu) return 0;  // does not fit: not translated
    }
    if (i == first) return 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i != text.size()) return 0;  // anything after the number: not translated
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is not.
    if (isSigned && v > (negative ? 0x80000000u : 0x7FFFFFFFu)) return 0;
    if (translated) *translated = TRUE;
    // Negated in unsigned arithmetic, where wrapping is defined: "-5" returns 0xFFFFFFFB.
    return negative ? static_cast<UINT>(0u - static_cast<UINT>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    for (int id = first; id <= last; ++id) {
        // Ids without a control are skipped, and a check id outside first to last clears the whole
        // run.
        SendDlgItemMessageA(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

// The returned text belongs to the module and is not copied.
LPCSTR FindString(HINSTANCE instance, UINT id)
{
    const auto* modules = ModulesOf(instance);
    if (!modules) return nullptr;
    for (const ResourceModule* m : *modules) {
        for (size_t i = 0; i < m->stringCount; ++i) {
            if (m->strings[i].id == id) return m->strings[i].text;
        }
    }
    return nullptr;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // An unknown id therefore leaves an empty string in the buffer.
    buffer[0] = '\0';
    LPCSTR text = FindString(instance, id);
    if (!text) return 0;
    // Cuts the text to fit and returns the length without the terminator: "Cancel" with size 4
    // gives "Can" and 3.
    size_t n = std::min(std::strlen(text), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
