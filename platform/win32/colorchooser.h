// The common colour dialog (ChooseColorA) through a replaceable sink: tests
// play the user, a GUI host shows a real chooser. Without a sink nobody can
// answer, and the dialog ends as if cancelled.
#pragma once
#include <array>
#include <functional>

#include "platform/win32/gdi.h"

inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
inline constexpr DWORD CC_ENABLEHOOK = 0x00000010;
inline constexpr DWORD CC_ENABLETEMPLATE = 0x00000020;
inline constexpr DWORD CC_ENABLETEMPLATEHANDLE = 0x00000040;
inline constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;

// CommDlgExtendedError codes.
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;

using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;  // 16 entries
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPCHOOSECOLORA = CHOOSECOLORA*;

inline constexpr size_t kCustomColorCount = 16;

// What the dialog shows the user, and what the user leaves in it.
struct ColorChooserRequest {
    HWND owner;
    COLORREF initial;  // the colour selected when the dialog opens
    DWORD flags;
    std::array<COLORREF, kCustomColorCount> customColors;  // the user may edit these
};
// Returns true when the user confirms `chosen`; the request's custom colours
// are then written back to the caller's table. False is Cancel.
using ColorChooserSink = std::function<bool(ColorChooserRequest& request, COLORREF* chosen)>;

// Installs `sink` (null restores the default, which cancels) and returns the
// previous one.
ColorChooserSink SetColorChooserSink(ColorChooserSink sink);

// TRUE when the user chose a colour (in rgbResult, custom colours updated);
// FALSE on Cancel or a bad structure (CommDlgExtendedError tells which).
BOOL ChooseColorA(LPCHOOSECOLORA cc);
DWORD CommDlgExtendedError();
