#include "platform/win32/profile.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/files.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// "[name]" with anything after the bracket ignored.
bool ParseHeader(std::string_view line, std::string_view* name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

bool ParseEntry(std::string_view line, std::string_view* key, std::string_view* value)
{
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '[') return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return !key->empty();
}

struct IniFile {
    std::string bom;
    std::string lineEnd = "\n";
    std::vector<std::string> lines;
};

// 0, or the errno of the read (ENOENT for a missing file).
int Load(const std::string& path, IniFile* ini)
{
    std::string text;
    if (int error = ReadFileContents(path, &text)) return error;
    std::string_view rest(text);
    if (rest.substr(0, kBom.size()) == kBom) {
        ini->bom = kBom;
        rest.remove_prefix(kBom.size());
    }
    bool first = true;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        const bool crlf = !line.empty() && line.back() == '\r';
        if (crlf) line.remove_suffix(1);
        // Writes keep the line ends the file already uses.
        if (first && end != std::string_view::npos) ini->lineEnd = crlf ? "\r\n" : "\n";
        first = false;
        ini->lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}

std::string Serialize(const IniFile& ini)
{
    std::string text = ini.bom;
    for (const std::string& line : ini.lines) text += line + ini.lineEnd;
    return text;
}

// A section: its header line and the index one past its last line.
struct Section {
    std::string_view name;
    size_t header;
    size_t end;
};

std::vector<Section> Sections(const std::vector<std::string>& lines)
{
    std::vector<Section> sections;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!ParseHeader(lines[i], &name)) continue;
        if (!sections.empty()) sections.back().end = i;
        sections.push_back(Section{name, i, lines.size()});
    }
    return sections;
}

const Section* FindSection(const std::vector<Section>& sections, std::string_view name)
{
    for (const Section& section : sections)
        if (EqualNoCase(section.name, name)) return &section;
    return nullptr;
}

DWORD CopyString(std::string_view text, LPSTR buffer, DWORD size)
{
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Names as zero-terminated strings followed by one more zero.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size)
{
    std::string list;
    for (std::string_view name : names) {
        list += name;
        list += '\0';
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty()) buffer[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Writes of the same process are read-modify-write cycles; they go one at a time.
std::mutex& WriteLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName)
{
    if (!lpReturnedString || nSize == 0) return 0;
    IniFile ini;
    if (lpFileName) Load(NativePath(lpFileName), &ini);  // an unreadable file reads as an empty one
    const std::vector<Section> sections = Sections(ini.lines);

    if (!lpAppName) {
        std::vector<std::string_view> names;
        for (const Section& section : sections)
            if (FindSection(sections, section.name) == &section) names.push_back(section.name);
        return CopyList(names, lpReturnedString, nSize);
    }
    const Section* section = FindSection(sections, Trim(lpAppName));
    std::vector<std::string_view> keys;
    if (section) {
        for (size_t i = section->header + 1; i < section->end; ++i) {
            std::string_view key;
            std::string_view value;
            if (!ParseEntry(ini.lines[i], &key, &value)) continue;
            if (!lpKeyName) {
                keys.push_back(key);
            } else if (EqualNoCase(key, Trim(lpKeyName))) {
                return CopyString(Unquote(value), lpReturnedString, nSize);
            }
        }
    }
    if (!lpKeyName) return CopyList(keys, lpReturnedString, nSize);
    std::string_view fallback = lpDefault ? std::string_view(lpDefault) : std::string_view();
    fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    return CopyString(fallback, lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName || !lpFileName) return FALSE;
    const std::string_view name = Trim(lpAppName);
    if (HasLineBreak(name) || name.find(']') != std::string_view::npos) return FALSE;
    const std::string_view key = lpKeyName ? Trim(lpKeyName) : std::string_view();
    if (lpKeyName && (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
                      key.front() == '[' || key.front() == ';'))
        return FALSE;
    if (lpString && HasLineBreak(lpString)) return FALSE;

    try {
        std::lock_guard<std::mutex> guard(WriteLock());
        const std::string path = NativePath(lpFileName);
        IniFile ini;
        // A file that exists but cannot be read is never replaced.
        if (int error = Load(path, &ini); error && error != ENOENT) return FALSE;
        std::vector<std::string>& lines = ini.lines;
        const std::vector<Section> sections = Sections(lines);
        const Section* section = FindSection(sections, name);

        if (!lpKeyName) {
            if (!section) return TRUE;
            for (auto it = sections.rbegin(); it != sections.rend(); ++it)
                if (EqualNoCase(it->name, name))
                    lines.erase(lines.begin() + static_cast<ptrdiff_t>(it->header),
                                lines.begin() + static_cast<ptrdiff_t>(it->end));
        } else if (!lpString) {
            if (!section) return TRUE;
            bool found = false;
            for (size_t i = section->end; i-- > section->header + 1;) {
                std::string_view entryKey;
                std::string_view value;
                if (ParseEntry(lines[i], &entryKey, &value) && EqualNoCase(entryKey, key)) {
                    lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
                    found = true;
                }
            }
            if (!found) return TRUE;
        } else if (!section) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + std::string(name) + "]");
            lines.push_back(std::string(key) + "=" + lpString);
        } else {
            size_t at = section->end;
            bool replace = false;
            for (size_t i = section->header + 1; i < section->end && !replace; ++i) {
                std::string_view entryKey;
                std::string_view value;
                if (ParseEntry(lines[i], &entryKey, &value) && EqualNoCase(entryKey, key)) {
                    at = i;
                    replace = true;
                }
            }
            if (replace) {
                lines[at] = std::string(key) + "=" + lpString;
            } else {
                // After the last non-blank line, so the blank line before the next section stays.
                while (at > section->header + 1 && Trim(lines[at - 1]).empty()) --at;
                lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), std::string(key) + "=" + lpString);
            }
        }
        return ReplaceFileContents(path, Serialize(ini)) == 0 ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}
