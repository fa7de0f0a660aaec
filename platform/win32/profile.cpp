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

// A line keeps the break it ended with, so files with mixed line ends keep
// them; new lines get the file's first break, and a last line without a break
// gets one.
struct Line {
    std::string text;
    std::string end;
};

struct IniFile {
    std::string bom;
    std::string lineEnd = "\n";
    std::vector<Line> lines;
};

Line NewLine(std::string text) { return Line{std::move(text), std::string()}; }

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
        // Every CR before the break belongs to the line's end, also at the end
        // of the file, so a write that gives that line a proper break leaves
        // its value as it was read.
        const size_t kept = line.find_last_not_of('\r') + 1;
        Line entry{std::string(line.substr(0, kept)),
                   std::string(line.substr(kept)) + (end == std::string_view::npos ? "" : "\n")};
        if (first && end != std::string_view::npos) ini->lineEnd = kept < line.size() ? "\r\n" : "\n";
        first = false;
        ini->lines.push_back(std::move(entry));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return 0;
}

std::string Serialize(const IniFile& ini)
{
    std::string text = ini.bom;
    for (const Line& line : ini.lines) {
        text += line.text + line.end;
        // A line that ended without a break (the file's last) gets one.
        if (line.end.empty() || line.end.back() != '\n') text += line.end.empty() ? ini.lineEnd : "\n";
    }
    return text;
}

// A section: its header line and the index one past its last line.
struct Section {
    std::string_view name;
    size_t header;
    size_t end;
};

std::vector<Section> Sections(const std::vector<Line>& lines)
{
    std::vector<Section> sections;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!ParseHeader(lines[i].text, &name)) continue;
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

std::mutex& WriteLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

bool IsSectionName(std::string_view name) { return !HasLineBreak(name) && name.find(']') == std::string_view::npos; }

// A key that keeps the line an entry: not empty, no '=', not read as a header or comment.
bool IsKey(std::string_view key)
{
    return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos && key.front() != '[' &&
           key.front() != ';';
}

// Removes every section called `name`; returns where the first one stood (the
// end of the file when there is none). With `keepGap`, the blank lines that
// close the first one stay, so what replaces it keeps its distance from the next.
size_t EraseSections(std::vector<Line>* lines, const std::vector<Section>& sections, std::string_view name,
                     bool keepGap)
{
    size_t first = lines->size();
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        if (!EqualNoCase(it->name, name)) continue;
        size_t end = it->end;
        const bool isFirst = FindSection(sections, name) == &*it;
        if (keepGap && isFirst)
            while (end > it->header + 1 && Trim((*lines)[end - 1].text).empty()) --end;
        lines->erase(lines->begin() + static_cast<ptrdiff_t>(it->header), lines->begin() + static_cast<ptrdiff_t>(end));
        first = it->header;
    }
    return first;
}

// Puts "[name]" and its entries at line `at`; at the end of the file a blank
// line separates it from what comes before.
void AppendSection(std::vector<Line>* lines, size_t at, std::string_view name, const std::vector<std::string>& entries)
{
    std::vector<Line> added;
    if (at == lines->size() && at > 0 && !Trim(lines->back().text).empty()) added.push_back(NewLine(""));
    added.push_back(NewLine("[" + std::string(name) + "]"));
    for (const std::string& entry : entries) added.push_back(NewLine(entry));
    lines->insert(lines->begin() + static_cast<ptrdiff_t>(at), added.begin(), added.end());
}

// Loads the file, lets `edit` change its lines and replaces the file when it
// did (edit returns false for no change). Writes of the same process are
// read-modify-write cycles, so they go one at a time.
template <class Edit>
BOOL EditFile(LPCSTR lpFileName, Edit&& edit)
{
    if (!lpFileName) return FALSE;
    try {
        std::lock_guard<std::mutex> guard(WriteLock());
        const std::string path = NativePath(lpFileName);
        IniFile ini;
        // A file that exists but cannot be read is never replaced.
        if (int error = Load(path, &ini); error && error != ENOENT) return FALSE;
        if (!edit(ini.lines)) return TRUE;
        return ReplaceFileContents(path, Serialize(ini)) == 0 ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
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
            if (!ParseEntry(ini.lines[i].text, &key, &value)) continue;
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
    if (!lpAppName) return FALSE;
    const std::string_view name = Trim(lpAppName);
    const std::string_view key = lpKeyName ? Trim(lpKeyName) : std::string_view();
    if (!IsSectionName(name) || (lpKeyName && !IsKey(key)) || (lpString && HasLineBreak(lpString))) return FALSE;

    return EditFile(lpFileName, [&](std::vector<Line>& lines) {
        const std::vector<Section> sections = Sections(lines);
        const Section* section = FindSection(sections, name);
        if (!lpKeyName) {
            if (!section) return false;
            EraseSections(&lines, sections, name, false);
        } else if (!lpString) {
            if (!section) return false;
            bool found = false;
            for (size_t i = section->end; i-- > section->header + 1;) {
                std::string_view entryKey;
                std::string_view value;
                if (ParseEntry(lines[i].text, &entryKey, &value) && EqualNoCase(entryKey, key)) {
                    lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
                    found = true;
                }
            }
            return found;
        } else if (!section) {
            AppendSection(&lines, lines.size(), name, {std::string(key) + "=" + lpString});
        } else {
            size_t at = section->end;
            bool replace = false;
            for (size_t i = section->header + 1; i < section->end && !replace; ++i) {
                std::string_view entryKey;
                std::string_view value;
                if (ParseEntry(lines[i].text, &entryKey, &value) && EqualNoCase(entryKey, key)) {
                    at = i;
                    replace = true;
                }
            }
            if (replace) {
                lines[at].text = std::string(key) + "=" + lpString;
            } else {
                // After the last non-blank line, so the blank line before the next section stays.
                while (at > section->header + 1 && Trim(lines[at - 1].text).empty()) --at;
                lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), NewLine(std::string(key) + "=" + lpString));
            }
        }
        return true;
    });
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName || !lpString) return FALSE;
    const std::string_view name = Trim(lpAppName);
    if (!IsSectionName(name)) return FALSE;
    std::vector<std::string> entries;
    for (const char* entry = lpString; *entry; entry += std::strlen(entry) + 1) {
        const std::string_view text(entry);
        const size_t eq = text.find('=');
        const std::string_view key = Trim(text.substr(0, eq));
        if (eq == std::string_view::npos || !IsKey(key) || HasLineBreak(text)) return FALSE;
        entries.push_back(std::string(key) + "=" + std::string(Trim(text.substr(eq + 1))));
    }
    return EditFile(lpFileName, [&](std::vector<Line>& lines) {
        const std::vector<Section> sections = Sections(lines);
        const size_t at = EraseSections(&lines, sections, name, true);
        AppendSection(&lines, at, name, entries);
        return true;
    });
}
