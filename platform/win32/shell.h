// Shell open through a replaceable sink. Without a sink, "open" runs xdg-open
// with posix_spawn, the target as its one argument and never through a shell;
// local paths have their backslashes read as directory separators.
#pragma once
#include <functional>
#include <string>

#include "platform/win32/window.h"

// Results at or below 32 are failures, as Win32 reports them.
inline constexpr uintptr_t SE_ERR_FNF = 2;
inline constexpr uintptr_t SE_ERR_NOASSOC = 31;
inline constexpr uintptr_t SE_ERR_SUCCESS = 42;

struct ShellRequest {
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    int show;
};
// Returns the ShellExecuteA result (above 32 for success).
using ShellOpenSink = std::function<uintptr_t(const ShellRequest&)>;

// Returns the sink it replaces; an empty sink restores xdg-open.
ShellOpenSink SetShellOpenSink(ShellOpenSink sink);
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);

// The default: xdg-open for "open" (or a null verb); any other verb has no
// association. The child's exit status decides: 0 is success.
uintptr_t XdgOpen(const ShellRequest& request);
