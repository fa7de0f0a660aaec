// Message boxes through a replaceable sink: tests observe them, a GUI host
// shows them, and without either the text goes to standard error.
#pragma once
#include <functional>
#include <string>

#include "platform/win32/base.h"

struct HWND__ {
    char unused;
};
using HWND = HWND__*;

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Receives every message box; returns the button the user chose.
using MessageBoxSink = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;

// Installs `sink` (null restores the default) and returns the previous one.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
