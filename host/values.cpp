/*
 * Turns the text of a setting into the 32-bit number an effect stores, and such a number back into
 * text. ParseValue picks a parser by the parameter's kind, and each parser either returns a
 * complete value or throws a usage HostError. Colours and enumerations hand over to ParseInteger
 * when the text has the shape of a plain number. Nothing is kept between calls.
 */
#include "host/values.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/errors.h"
#include "host/names.h"

namespace kaleidos_host {

// The sign and the 0x prefix are taken off by hand, so the base is 16 only when asked for. "010"
// is therefore 10, not octal 8, and "-0x10" is -16.
int32_t ParseInteger(const std::string& text, const std::string& what)
{
    const char* s = text.c_str();
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // strtoull would skip leading blanks and read an empty string as 0, so both are refused before
    // it runs.
    if (*s == '\0' || std::isspace(static_cast<unsigned char>(*s)))
        throw HostError(kExitUsage, what + ": \"" + text + "\" is not an integer");
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(s, &end, base);
    // The number must reach the end of the text, so "12px" fails. strtoull also takes a sign of
    // its own, which would let "--5" through. ERANGE means the digits overflow 64 bits.
    if (*end != '\0' || errno == ERANGE || *s == '-' || *s == '+')
        throw HostError(kExitUsage, what + ": \"" + text + "\" is not an integer");
    // Hexadecimal spans all 32 bits (colours such as 0xC0C0C0C0); decimal is signed.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull) return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    // The magnitude is compared before the sign is applied, because the negative side reaches one
    // further: "-2147483648" passes and "2147483648" does not. 0x100000000 also ends up here and
    // fails.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    if (magnitude > static_cast<unsigned long long>(limit))
        throw HostError(kExitUsage, what + ": " + text + " is out of the 32-bit range");
    const long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<int32_t>(v);
}

bool ParseBoolean(const std::string& text, const std::string& what)
{
    std::string t = text;
    // tolower is undefined for negative values, hence the cast for bytes above 127.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true" || t == "on" || t == "yes" || t == "1") return true;
    if (t == "false" || t == "off" || t == "no" || t == "0") return false;
    throw HostError(kExitUsage, what + ": \"" + text + "\" is not a boolean (true/false, on/off, yes/no, 1/0)");
}

int32_t ParseColor(const std::string& text, const std::string& what)
{
    const std::string forms = " (#RRGGBB, R,G,B or the packed 0x00BBGGRR)";
    if (!text.empty() && text[0] == '#') {
        // With the length and digits fixed here, strtoul below cannot stop early or overflow.
        if (text.size() != 7 || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            throw HostError(kExitUsage, what + ": \"" + text + "\" is not a colour" + forms);
        const unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
        // Each cast keeps the low byte: #FF8000 gives 0xFF, then 0x80 out of 0xFF80, then 0x00.
        return kaleidos::packColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
    }
    if (text.find(',') != std::string::npos) {
        int channel[3] = {};
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            const size_t comma = text.find(',', at);
            const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            const bool last = comma == std::string::npos;
            // The length and digit tests must precede stoi, which throws its own exceptions on bad
            // text. The final test wants the commas to run out exactly at the third part: "1,2"
            // fails at i = 1, "1,2,3,4" at i = 2.
            if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(part) > 255 || last != (i == 2))
                throw HostError(kExitUsage, what + ": \"" + text + "\" is not a colour" + forms + "; each of R,G,B is 0 to 255");
            channel[i] = std::stoi(part);
            at = comma + 1;
        }
        return kaleidos::packColor(static_cast<uint8_t>(channel[0]), static_cast<uint8_t>(channel[1]),
                                   static_cast<uint8_t>(channel[2]));
    }
    return ParseInteger(text, what);
}

int32_t ParseValue(const kaleidos::ParamInfo& p, const std::string& text)
{
    switch (p.kind) {
        case kaleidos::ParamKind::Flag: return ParseBoolean(text, p.name) ? 1 : 0;
        case kaleidos::ParamKind::Enumeration: {
            std::vector<std::string> names;
            for (const kaleidos::EnumValue& v : p.values) {
                // Names are tried before numbers, and both sides are folded first.
                if (kaleidos::foldName(v.name) == kaleidos::foldName(text)) return v.value;
                names.push_back(v.name);
            }
            // A number need not be among the listed values; any 32-bit integer is accepted.
            if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
                return ParseInteger(text, p.name);
            const std::string hint = Suggestion(text, names);
            throw HostError(kExitUsage, p.name + ": \"" + text + "\" is not a " + p.enumName + " value" +
                                            (hint.empty() ? "; it takes " + Listed(names) : hint));
        }
        case kaleidos::ParamKind::Color: return ParseColor(text, p.name);
        case kaleidos::ParamKind::Integer: return ParseInteger(text, p.name);
    }
    return ParseInteger(text, p.name);
}

std::string FormatValue(const kaleidos::ParamInfo& p, int32_t value)
{
    switch (p.kind) {
        case kaleidos::ParamKind::Flag: return value ? "true" : "false";
        case kaleidos::ParamKind::Enumeration:
            for (const kaleidos::EnumValue& v : p.values)
                if (v.value == value) return v.name;
            // A value without a name is written as a number, which ParseValue reads back.
            return std::to_string(value);
        case kaleidos::ParamKind::Color: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", kaleidos::colorRed(value), kaleidos::colorGreen(value),
                          kaleidos::colorBlue(value));
            return hex;
        }
        case kaleidos::ParamKind::Integer: break;
    }
    return std::to_string(value);
}

}  // namespace kaleidos_host
