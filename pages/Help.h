// The help machinery every page shares: topic names, the web help and the
// local help search, HTML Help loaded on demand, the help hook on a page's
// parent window, and the filter's display name for the About page.
#pragma once
#include <string>

#include "platform/com/proppages.h"
#include "platform/media/interfaces.h"
#include "platform/win32/gdi.h"

// Text buffers of the pages and the launcher hold at most 259 characters.
inline constexpr size_t kTextBufferSize = 260;

// The maker's web site, scheme and host, without a trailing slash.
inline constexpr const char* kMakerWebSite = "https://www.kaleidos.example";
inline constexpr const char* kFallbackComponentName = "QUIL Multimedia Component";
inline constexpr const char* kHelpNotFoundText = "Can't find help file.";

// Copies `text` into a buffer of `size` bytes, cut at a character boundary
// when it does not fit; always terminated.
void CopyText(char* buffer, size_t size, std::string_view text);

std::string BuildHelpTopic(const char* displayName);
// 0 when the shell accepted the web address, -1 otherwise.
int OpenWebHelp(const char* displayName);
// The web address the About page links to.
void BuildAboutLink(const char* displayName, char* link, size_t size);
// The result of HtmlHelpA, or null when the control cannot be loaded (always
// so on Linux unless the registry names a library that exports it).
HWND CallHtmlHelp(HWND owner, const char* file, UINT command, DWORD_PTR data);
inline constexpr UINT HH_DISPLAY_TOPIC = 0;

// `name` is a 260-byte buffer that the name table may rewrite. 0 when help
// was opened or handed to the system, -1 when nothing was found (after the
// launcher's own message), -3 when no help path is configured.
int LaunchFilterHelp(char* name);
// WM_HELP in a page or in the hook: the launcher, then "Can't find help
// file." on any failure.
void ShowFilterHelp(char* name);
// The page's help file in `info`: the topic and ".htm", as wide text in a
// 520-byte task-memory block; no doc string and help context 0.
HRESULT SetPageHelpFile(PROPPAGEINFO* info, const char* displayName);

// WM_CTLCOLORSTATIC for the hint area and the About link: blue text (0, 0,
// 230) on a transparent background; the button-face brush is the answer.
INT_PTR PaintBlueStatic(HDC hdc);

HRESULT InstallHelpHook(HWND pageWindow, const char* displayName);
int RemoveHelpHook(HWND pageWindow);
// Whether `parent` carries a hook installed by this module.
bool HasHelpHook(HWND parent);

// 0 when a name was found, 1 when the fallback text was used.
int GetFilterDisplayName(IBaseFilter* filter, char* buffer, size_t size);
