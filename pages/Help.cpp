/*
 * Finds and opens a filter's help from its display name, and wires the help key of a property
 * page's parent window to that search. The launcher tries the web page, then the directories
 * listed in the registry, then the module's own directory, and reports the missing files if
 * nothing turns up. InstallHelpHook subclasses the parent and stores a record that HelpHookProc
 * looks up by window, until RemoveHelpHook drops it. The hook records and the loaded HTML Help
 * library live in function-local statics shared by the callers.
 */
#include "pages/Help.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "frame/IQMAVBase.h"
#include "frame/ModuleHandle.h"
#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/com/taskmem.h"
#include "platform/win32/files.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"

namespace {

constexpr const char* kHelpKey = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Help";
constexpr const char* kHelpFile = "qwfilters.chm";
constexpr DWORD kPathValueBytes = 2600;
constexpr const char* kHtmlHelpServerKey = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

// Help names of filters whose display names differ from their help pages.
struct NameRow {
    const char* displayName;
    const char* helpName;
};
constexpr NameRow kNameTable[] = {
    {"QUIL Video EFX BumpMap Filter", "QUIL Video EFX Bump Map Filter"},
};

bool IsTopicStripped(char c)
{
    // strchr also matches the terminating zero of its list, so a zero character has to be excluded
    // separately.
    return std::strchr("\\/:*?\"<>|()-", c) != nullptr && c != '\0';
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void ShellOpen(const std::string& target) { ShellExecuteA(nullptr, "open", target.c_str(), "", "", SW_SHOW); }

// Every candidate is built in a 260-byte buffer; one that would not fit is
// not looked for, so a cut-off name never opens some other file.
bool Fits(const std::string& path) { return path.size() < kTextBufferSize; }

std::string ModuleDirectory()
{
    char path[kTextBufferSize] = {};
    DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof(path));
    // A return equal to the buffer size means the path was cut off; an empty result makes the
    // launcher skip this directory.
    if (n == 0 || n >= sizeof(path)) return std::string();
    std::string p(path, n);
    size_t slash = p.find_last_of("/\\");
    // The trailing separator is kept so that callers can append a relative path directly.
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// The library is loaded once and stays loaded. After a failed load or lookup, failed stays set and
// later calls return null without trying again.
struct HtmlHelpState {
    void* module = nullptr;
    HWND (*htmlHelp)(HWND, LPCSTR, UINT, DWORD_PTR) = nullptr;
    bool failed = false;
};
HtmlHelpState& HtmlHelp()
{
    static HtmlHelpState state;
    return state;
}

// %NAME% references replaced from the environment; false when the result
// does not fit in 260 characters.
bool ExpandEnvironment(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        // A percent sign with no partner is copied as ordinary text, so "100%" stays "100%".
        size_t end = in[i] == '%' ? in.find('%', i + 1) : std::string::npos;
        if (end == std::string::npos) {
            out->push_back(in[i]);
            continue;
        }
        std::string name = in.substr(i + 1, end - i - 1);
        // An unset variable keeps its reference, percent signs included, and "%%" stays "%%".
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        out->append(value ? std::string(value) : "%" + name + "%");
        // Continues at the closing percent sign, which the loop's increment then steps over.
        i = end;
    }
    return out->size() < kTextBufferSize;
}

// The help hooks this module installed, by parent window. A parent's
// user-data slot is read only to compare it with a record found here, never
// dereferenced: the host may keep anything of its own there.
struct HookRecord {
    char tag[4];
    char name[kTextBufferSize];
    WNDPROC previousProc;
    LONG_PTR previousUserData;
};
// Records are held by pointer because their address is also placed in the parent's user-data slot,
// and it must stay the same when ownership moves into the map.
std::map<HWND, std::unique_ptr<HookRecord>>& Hooks()
{
    static std::map<HWND, std::unique_ptr<HookRecord>> hooks;
    return hooks;
}

LRESULT HelpHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = Hooks().find(hwnd);
    // Another subclass may still chain to this procedure after RemoveHelpHook has erased the
    // record; the previous procedure is then no longer known.
    if (it == Hooks().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_HELP) {
        // The launcher may show message boxes; work on a copy so the record
        // may go meanwhile.
        char name[kTextBufferSize];
        std::memcpy(name, it->second->name, sizeof(name));
        ShowFilterHelp(name);
        // Looked up afresh because the old iterator is invalid if the hook was removed meanwhile.
        // The name is copied back because the launcher may have replaced it with its help name.
        auto again = Hooks().find(hwnd);
        if (again != Hooks().end()) std::memcpy(again->second->name, name, sizeof(name));
        return TRUE;
    }
    return CallWindowProcA(it->second->previousProc, hwnd, msg, wParam, lParam);
}

}  // namespace

// Copies as much text as fits and terminates it. With size 4 and "ab" followed by a two-byte
// character, the limit of 3 falls inside that character, so the result is "ab".
void CopyText(char* buffer, size_t size, std::string_view text)
{
    if (!buffer || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    // Never end inside a UTF-8 sequence.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Reduces a display name to a file name stem: "Bump Map (2D)" becomes "BumpMap2D". Null gives an
// empty topic.
std::string BuildHelpTopic(const char* displayName)
{
    std::string topic;
    for (const char* p = displayName ? displayName : ""; *p; ++p) {
        if (*p != ' ' && !IsTopicStripped(*p)) topic.push_back(*p);
    }
    return topic;
}

int OpenWebHelp(const char* displayName)
{
    std::string name;
    for (const char* p = displayName ? displayName : ""; *p; ++p) {
        char c = *p;
        // Stripping comes before the replacements, so hyphens and parentheses in the name vanish
        // while those made from spaces, dots and brackets remain: "A-B [x] 1.0" gives
        // "AB-(x)-1-0".
        if (IsTopicStripped(c)) continue;
        if (c == ' ' || c == '.') c = '-';
        else if (c == '[') c = '(';
        else if (c == ']') c = ')';
        name.push_back(c);
    }
    std::string address = std::string(kMakerWebSite) + "/help/sdk/" + "v22" + "/multimedia/filters/" + name + ".html";
    auto result = reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", address.c_str(), "", "", SW_SHOW));
    // ShellExecute reports success with a value above 32. That means the address was handed over,
    // not that the page exists.
    return result > 32 ? 0 : -1;
}

void BuildAboutLink(const char* displayName, char* link, size_t size)
{
    std::string name(displayName ? displayName : "");
    if (name.size() > 99) name.resize(99);
    // The cut at the first parenthesis precedes the bracket replacement, so bracketed text
    // survives: "Glass Tile (beta)" gives "Glass-Tile", but "Dizzy [x]" gives "Dizzy-(x)".
    size_t paren = name.find('(');
    if (paren != std::string::npos) {
        name.resize(paren);
        while (!name.empty() && name.back() == ' ') name.pop_back();
    }
    for (char& c : name) {
        if (c == ' ' || c == '/' || c == '.') c = '-';
        else if (c == '[') c = '(';
        else if (c == ']') c = ')';
    }
    std::string address = std::string(kMakerWebSite) + "/?utm_source=ZKIT&utm_medium=about_dialog&utm_campaign=" +
                          name + "&SrcOrigin=" + name;
    CopyText(link, size, address);
}

HWND CallHtmlHelp(HWND owner, const char* file, UINT command, DWORD_PTR data)
{
    HtmlHelpState& s = HtmlHelp();
    if (s.failed) return nullptr;
    if (!s.module) {
        HKEY key = nullptr;
        std::string path;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kHtmlHelpServerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // The spare zeroed byte ends the text even when the stored value has no terminator.
            char value[kTextBufferSize + 1] = {};
            DWORD type = 0, size = kTextBufferSize;
            if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS) {
                std::string raw(value, strnlen(value, kTextBufferSize - 1));
                // A plain string is used as it stands. An expandable one is used after expansion,
                // or dropped if the result is too long, which leaves the path empty and leads to
                // the load by bare name below.
                if (type != REG_EXPAND_SZ || !ExpandEnvironment(raw, &path)) path = type == REG_EXPAND_SZ ? "" : raw;
            }
            RegCloseKey(key);
        }
        if (!path.empty()) s.module = dlopen(NativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!s.module) s.module = dlopen("hhctrl.ocx", RTLD_NOW | RTLD_LOCAL);
        if (!s.module) {
            s.failed = true;
            return nullptr;
        }
        // ELF has no export ordinals; the export is found by its name.
        s.htmlHelp = reinterpret_cast<HWND (*)(HWND, LPCSTR, UINT, DWORD_PTR)>(dlsym(s.module, "HtmlHelpA"));
        if (!s.htmlHelp) {
            s.failed = true;
            return nullptr;
        }
    }
    return s.htmlHelp(owner, file, command, data);
}

// Needs a writable buffer of kTextBufferSize bytes, since it sets the last byte and may overwrite
// the name. Returns 0 once a help target was found or handed to the shell, -1 for a null name or
// when the search finds nothing, and -3 when the registry path cannot be read.
int LaunchFilterHelp(char* name)
{
    if (!name) return -1;
    name[kTextBufferSize - 1] = '\0';
    for (const NameRow& row : kNameTable) {
        if (strcasecmp(name, row.displayName) == 0) CopyText(name, kTextBufferSize, row.helpName);
    }
    // The local search below runs only when the shell refuses the web address.
    if (OpenWebHelp(name) == 0) return 0;

    std::string topic = BuildHelpTopic(name);
    // For "Bump Map Filter" the candidates are Filters\BumpMapFilter.htm and
    // Filters\BumpMapFilter_UI.htm; inside the compiled help file the topic is
    // ::/Filters/BumpMapFilter.htm.
    std::string pageFile = "Filters\\" + topic + ".htm";
    std::string uiFile = "Filters\\" + topic + "_UI.htm";
    std::string fileTopic = "::/Filters/" + topic + ".htm";

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -3;
    std::string paths(kPathValueBytes + 1, '\0');
    DWORD size = kPathValueBytes;
    // A value larger than the buffer makes the query fail, so it ends in -3 as a missing one does.
    LONG rc = RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<LPBYTE>(paths.data()), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return -3;
    // Taken as text whatever its type: up to the first zero, if any.
    paths.resize(strnlen(paths.data(), size));

    size_t start = 0;
    while (start < paths.size()) {
        // Splits the list at semicolons: "C:\Help;;D:\Docs\" yields "C:\Help\" and "D:\Docs\", and
        // the last entry needs no semicolon after it.
        size_t end = paths.find(';', start);
        if (end == std::string::npos) end = paths.size();
        std::string dir = paths.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;  // an empty entry names no directory
        if (dir.back() != '\\') dir.push_back('\\');
        std::string help = dir + kHelpFile;
        // Within a directory the compiled help file wins over the loose pages, and one directory
        // is finished before the next is tried.
        if (Fits(help) && Exists(help)) {
            std::string target = help + fileTopic;
            if (Fits(target)) CallHtmlHelp(GetDesktopWindow(), target.c_str(), HH_DISPLAY_TOPIC, 0);
            return 0;
        }
        for (const std::string& file : {pageFile, uiFile}) {
            std::string path = dir + file;
            if (Fits(path) && Exists(path)) {
                ShellOpen(path);
                return 0;
            }
        }
    }

    std::string moduleDir = ModuleDirectory();
    if (!moduleDir.empty()) {
        for (const std::string& file : {pageFile, uiFile}) {
            std::string path = moduleDir + file;
            if (Fits(path) && Exists(path)) {
                ShellOpen(path);
                return 0;
            }
        }
    }

    std::string text = "The following help files were not found in the help path(s): \n\n- ...\\" + pageFile + "\n- ...\\" +
                       uiFile + "\n- ...\\qwfilters.chm\n";
    MessageBoxA(nullptr, text.c_str(), name, MB_OK);
    return -1;
}

// Message boxes may run a message loop here, so the caller's buffer must outlive whatever those
// messages do.
void ShowFilterHelp(char* name)
{
    if (LaunchFilterHelp(name) != 0) MessageBoxA(nullptr, kHelpNotFoundText, name, MB_OK);
}

HRESULT SetPageHelpFile(PROPPAGEINFO* info, const char* displayName)
{
    constexpr size_t kBytes = 520;
    // Allocated before info is touched, so running out of memory leaves the caller's structure as
    // it was.
    auto* file = static_cast<LPOLESTR>(CoTaskMemAlloc(kBytes));
    if (!file) return E_OUTOFMEMORY;
    std::u16string wide = Utf8ToUtf16(BuildHelpTopic(displayName) + ".htm");
    // 520 bytes hold 260 characters of two bytes, which leaves 259 for the name and one for the
    // terminator.
    size_t n = std::min(wide.size(), kBytes / sizeof(OLECHAR) - 1);
    std::memcpy(file, wide.data(), n * sizeof(OLECHAR));
    file[n] = 0;
    // The old strings must come from the COM task allocator or be null. The new one passes to
    // whoever owns info.
    CoTaskMemFree(info->pszHelpFile);
    CoTaskMemFree(info->pszDocString);
    info->pszHelpFile = file;
    info->pszDocString = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

INT_PTR PaintBlueStatic(HDC hdc)
{
    SetTextColor(hdc, RGB(0, 0, 230));
    SetBkMode(hdc, TRANSPARENT);
    // The system owns this brush, so the caller must not delete it.
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

HRESULT InstallHelpHook(HWND pageWindow, const char* displayName)
{
    HWND parent = GetParent(pageWindow);
    // A page without a valid parent window gets no hook, and that still counts as success.
    if (!IsWindow(parent)) return S_OK;
    if (Hooks().count(parent)) return S_OK;  // ours already
    auto record = std::make_unique<HookRecord>();
    std::memcpy(record->tag, "QUIL", 4);
    CopyText(record->name, sizeof(record->name), displayName ? displayName : "");
    // The old slot value must be saved before the next call overwrites it, since removal restores
    // it from the record.
    record->previousUserData = GetWindowLongPtrA(parent, GWLP_USERDATA);
    SetWindowLongPtrA(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record.get()));
    record->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HelpHookProc)));
    Hooks()[parent] = std::move(record);
    return S_OK;
}

int RemoveHelpHook(HWND pageWindow)
{
    HWND parent = GetParent(pageWindow);
    auto it = Hooks().find(parent);
    if (it == Hooks().end()) return 0;
    HookRecord* record = it->second.get();
    // If the window is already gone there is nothing to restore, but its record is still erased
    // below.
    if (IsWindow(parent)) {
        // Put back only what is still ours: a procedure or a slot value that
        // someone set over the hook's is theirs to keep.
        if (GetWindowLongPtrA(parent, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&HelpHookProc)) {
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->previousProc));
        }
        if (GetWindowLongPtrA(parent, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(record)) {
            SetWindowLongPtrA(parent, GWLP_USERDATA, record->previousUserData);
        }
    }
    // Frees the record, so the slot comparison above, which needs its address and saved values,
    // has to come first.
    Hooks().erase(it);
    return 0;
}

// Takes the parent window itself, whereas installing and removing take the page and look up its
// parent.
bool HasHelpHook(HWND parent) { return Hooks().count(parent) != 0; }

// Tries the filter's own display name, then the registry's default value for its class, then its
// name in the graph. Returns 0 when one of them is found and 1 when the fallback text was used, as
// for a null filter.
int GetFilterDisplayName(IBaseFilter* filter, char* buffer, size_t size)
{
    if (filter) {
        ComPtr<IQMAVBase> base;
        if (SUCCEEDED(filter->QueryInterface(IID_IQMAVBase, base.AsVoid())) && base) {
            BStr name;
            if (SUCCEEDED(base->GetDisplayName(name.Receive())) && name.Get()) {
                CopyText(buffer, size, name.Utf8());
                return 0;
            }
        }
        CLSID clsid{};
        if (SUCCEEDED(filter->GetClassID(&clsid))) {
            std::string keyName = "CLSID\\" + GuidToString(clsid);
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
                char value[kTextBufferSize + 1] = {};
                DWORD bytes = kTextBufferSize;
                LONG rc = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &bytes);
                RegCloseKey(key);
                if (rc == ERROR_SUCCESS && value[0]) {
                    CopyText(buffer, size, std::string_view(value, strnlen(value, bytes)));
                    return 0;
                }
            }
        }
        FILTER_INFO info{};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            // QueryFilterInfo adds a reference to the graph it returns; without this release the
            // graph would be kept alive.
            if (info.pGraph) info.pGraph->Release();
            std::u16string_view name(info.achName, MAX_FILTER_NAME);
            // If the array holds no zero, find returns npos and substr keeps its full length.
            name = name.substr(0, name.find(u'\0'));
            if (!name.empty()) {
                CopyText(buffer, size, Utf16ToUtf8(name));
                return 0;
            }
        }
    }
    CopyText(buffer, size, kFallbackComponentName);
    return 1;
}
