/*
 * Converts GUIDs to and from their 38-character braced text. GuidToString and GuidFromString do
 * the work on narrow strings; StringFromGUID2 and CLSIDFromString wrap them for wide ones. No
 * state is shared between calls.
 */
#include "platform/com/guid.h"

#include <cstdio>

#include "platform/com/hresult.h"

std::string GuidToString(REFGUID g)
{
    // The text takes 38 characters and the terminator one more, 39 in all.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller must make sure that pos + digits stays within s, which GuidFromString does by its
// length check. Each digit shifts the value by four bits, so "1F" gives 1 and then 31; beyond
// eight digits the first ones would be pushed out.
bool ReadHex(const std::string& s, size_t pos, size_t digits, uint32_t& out)
{
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        int v = HexValue(s[pos + i]);
        if (v < 0) return false;
        out = (out << 4) | static_cast<uint32_t>(v);
    }
    return true;
}
}  // namespace

std::optional<GUID> GuidFromString(const std::string& s)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' ||
        s[19] != '-' || s[24] != '-')
        return std::nullopt;
    GUID g{};
    uint32_t v = 0;
    if (!ReadHex(s, 1, 8, v)) return std::nullopt;
    g.Data1 = v;
    if (!ReadHex(s, 10, 4, v)) return std::nullopt;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(s, 15, 4, v)) return std::nullopt;
    g.Data3 = static_cast<uint16_t>(v);
    // Offsets of the digit pairs; the step from 22 to 25 skips the dash at 24.
    static constexpr size_t kPos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(s, kPos[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    return g;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int count)
{
    std::string text = GuidToString(guid);
    if (!buffer || count < static_cast<int>(text.size()) + 1) return 0;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid) return E_INVALIDARG;
    std::string narrow;
    // Reading stops at 40 characters, more than the 38 of a valid id, so overlong text still fails
    // the length check instead of being cut to fit.
    for (LPCOLESTR p = text; *p && narrow.size() < 40; ++p) {
        if (*p > 0x7F) return MakeHResult(0x800401F3);  // CO_E_CLASSSTRING
        narrow.push_back(static_cast<char>(*p));
    }
    auto g = GuidFromString(narrow);
    if (!g) return MakeHResult(0x800401F3);
    *clsid = *g;
    return S_OK;
}
