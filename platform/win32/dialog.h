// Dialogs from templates, and the resource module that holds the templates
// and the string table.
//
// A template is a plain description in dialog units: size, font, style and its
// controls (class, id, caption, rectangle, style). A module's resources are a
// ResourceModule registered under the module's HINSTANCE, so dialogs and
// strings are looked up by id the way Win32 finds them in a module.
#pragma once
#include <cstddef>

#include "platform/win32/window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_CONTROL = 0x400;
inline constexpr DWORD DS_CENTER = 0x800;

struct DialogItemTemplate {
    LPCSTR className;  // "Button", "Static", "Edit", "msctls_trackbar32", "msctls_updown32"
    int id;            // -1 for an unnamed static
    LPCSTR caption;
    SHORT x, y, cx, cy;  // dialog units
    DWORD style;       // WS_CHILD and WS_VISIBLE are added
};

struct DialogTemplate {
    int id;
    SHORT cx, cy;  // dialog units
    WORD pointSize;
    LPCSTR fontName;
    DWORD style;
    const DialogItemTemplate* items;
    size_t itemCount;
};

struct StringTableEntry {
    UINT id;
    LPCSTR text;
};

struct ResourceModule {
    const DialogTemplate* const* dialogs;
    size_t dialogCount;
    const StringTableEntry* strings;
    size_t stringCount;
};

// Attaches resources to a module's instance; an instance may hold several
// sets, searched in the order they were attached. Lookups with an instance
// that has none find nothing.
void RegisterResourceModule(HINSTANCE instance, const ResourceModule& module);
// Detaches every set from the instance: a module that unloads calls it, since
// the window layer outlives it.
void UnregisterResourceModules(HINSTANCE instance);
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, int id);

// Dialog-unit base of a template's font: 4 horizontal units are one average
// character width, 8 vertical units one character height.
SIZE DialogBaseUnits(const DialogTemplate& tpl);
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The template a dialog was made from (its font and size), null for a
// window that is not a live dialog.
const DialogTemplate* DialogTemplateOf(HWND dialog);

// Creates the dialog and its controls hidden unless the template has
// WS_VISIBLE, then sends WM_INITDIALOG with `param`. A template that is not
// found, or a parent that is not a window, gives null.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND parent, DLGPROC proc, LPARAM param);
// The dialog's window procedure: the dialog procedure first; when it returns
// FALSE, the default handling. WM_CTLCOLORSTATIC gives the procedure's result
// itself (a brush), every other handled message the DWLP_MSGRESULT value.
LRESULT DefDlgProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Spaces, an optional sign when isSigned, digits and spaces; *translated
// tells whether the text read as such a number that fits.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Copies the string with `id` into buffer (at most size - 1 bytes, always
// terminated) and returns its length; 0 with an empty buffer when there is
// none.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// The string with `id`, null when the table has none.
LPCSTR FindString(HINSTANCE instance, UINT id);
