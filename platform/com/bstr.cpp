/*
 * Implements BSTR allocation and the conversions between UTF-8 and UTF-16. Every string is built
 * by AllocBytes and must be released by SysFreeString, which steps back over the length prefix to
 * reach the start of the block. Lengths are read from that prefix and not found by searching for a
 * zero, so embedded zeros survive. The converters do not fail on malformed text; they put a
 * replacement character in its place and go on.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr char32_t kReplacement = 0xFFFD;

// The one allocator behind every BSTR: prefix, bytes, two zero bytes.
BSTR AllocBytes(const void* data, size_t bytes)
{
    if (bytes > UINT32_MAX) return nullptr; // the prefix holds the byte count
    // For the two characters "ab" the block is 4 + 4 + 2 = 10 bytes: the prefix holds 4, the text
    // follows, and the returned pointer is 4 bytes into the block.
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + 2));
    if (!block) return nullptr;
    const auto prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, kPrefix);
    if (data)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    block[kPrefix + bytes] = 0;
    block[kPrefix + bytes + 1] = 0;
    return reinterpret_cast<BSTR>(block + kPrefix);
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Above U+FFFF the value less 0x10000 has 20 bits, split ten and ten over a surrogate
        // pair. U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // The lead byte carries the top bits and each following byte six more: U+20AC becomes E2
        // 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz) return nullptr;
    return AllocBytes(psz, std::char_traits<OLECHAR>::length(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    // Widening before the multiplication keeps a large count from wrapping in 32 bits, so
    // AllocBytes sees the true size and can refuse it.
    return AllocBytes(strIn, size_t{ui} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr) return FALSE;
    // Allocate before freeing: psz may live inside the old string.
    BSTR fresh = psz ? SysAllocString(psz) : SysAllocStringLen(nullptr, 0);
    if (!fresh) return FALSE;
    // Safe to release only now that the copy exists; a null old string is accepted.
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstr)
{
    if (bstr) std::free(reinterpret_cast<char*>(bstr) - kPrefix);
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(bstr) - kPrefix, kPrefix);
    return bytes;
}

// An odd byte count, possible through SysAllocStringByteLen, rounds down: 5 bytes count as 2
// characters.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// Each maximal ill-formed subsequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input, since no byte yields more than one code unit; a four-byte sequence
    // yields two.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        uint8_t lo = 0x80, hi = 0xBF; // allowed range of the next byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0; // no overlong forms
            if (lead == 0xED) hi = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90; // no overlong forms
            if (lead == 0xF4) hi = 0x8F; // nothing above U+10FFFF
        } else {
            // Stray continuation bytes (80 to BF) and the bytes C0, C1 and F5 to FF cannot start a
            // character, so each is replaced on its own.
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        size_t j = i + 1;
        int got = 0;
        // A byte outside the allowed range ends the sequence without being consumed, and decoding
        // resumes at it. E2 82 41 therefore gives one U+FFFD followed by the letter A, which is
        // not swallowed.
        for (; got < need && j < text.size(); ++got, ++j) {
            const auto c = static_cast<uint8_t>(text[j]);
            if (c < lo || c > hi) break;
            cp = (cp << 6) | (c & 0x3F);
            // The narrowed range applies to the second byte of a sequence only; later ones may be
            // anything from 80 to BF.
            lo = 0x80;
            hi = 0xBF;
        }
        AppendUtf16(out, got == need ? cp : kReplacement);
        i = j;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The reverse of AppendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Complete pairs were taken above, so a surrogate that gets here has no partner.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

BSTR BstrFromUtf8(std::string_view text)
{
    try {
        const std::u16string wide = Utf8ToUtf16(text);
        // Checked before the cast to UINT below, which would otherwise cut an oversized length
        // short without notice.
        if (wide.size() > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
        return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } catch (const std::bad_alloc&) {
        // Building the intermediate string can throw, while callers expect null when memory runs
        // out.
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
}

std::string BstrToUtf8(BSTR bstr) { return Utf16ToUtf8(BstrView(bstr)); }
