/*
 * Converts bytes to Base64 text and back in the caller's memory. Encode turns three bytes into
 * four characters and stops once the buffer is full; Decode rebuilds bytes from six-bit pieces,
 * tracking its place in a group of four. Each Decode resets m_failed, so Failed has to be asked
 * before the next one.
 */
#include "persist/Base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, -1 for skipped blanks, -2 for '=', -3 otherwise.
int Classify(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') return -1;
    if (c == '=') return -2;
    return -3;
}
}  // namespace

size_t CQWBase64Encoder::Encode(const void* bytes, size_t count, char* text, size_t capacity)
{
    const auto* in = static_cast<const unsigned char*>(bytes);
    size_t out = 0;
    size_t line = 0;
    auto put = [&](char c) {
        if (out >= capacity) return false;
        text[out++] = c;
        return true;
    };
    // Without m_crlf only the line feed is put. False means the buffer is full, possibly between
    // the two characters.
    auto lineBreak = [&] { return (!m_crlf || put('\r')) && put('\n'); };

    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // The bytes 4D 61 6E form 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        const unsigned v = static_cast<unsigned>(in[i]) << 16 | static_cast<unsigned>(in[i + 1]) << 8 | in[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            if (!put(kAlphabet[(v >> shift) & 63])) return out;
        line += 4;
        // Tested after whole groups, so a length of 70 breaks at 72 characters.
        if (line >= m_lineLength) {
            if (!lineBreak()) return out;
            line = 0;
        }
    }
    const size_t left = count - i;
    // A single byte 4D gives 19 and 16, then padding: "TQ==".
    if (left == 1) {
        if (!put(kAlphabet[in[i] >> 2]) || !put(kAlphabet[(in[i] & 3) << 4]) || !put('=') || !put('='))
            return out;
    } else if (left == 2) {
        if (!put(kAlphabet[in[i] >> 2]) || !put(kAlphabet[(in[i] & 3) << 4 | in[i + 1] >> 4]) ||
            !put(kAlphabet[(in[i + 1] & 15) << 2]) || !put('='))
            return out;
    }
    if (m_finalBreak) lineBreak();
    return out;
}

size_t CQWBase64Encoder::Decode(const char* text, size_t count, void* bytes, size_t capacity)
{
    m_failed = false;
    // Blanks count towards this bound too. Failed() stays false here, so a result of 0 does not
    // tell a short buffer from empty text.
    if (capacity < DecodedSize(count)) return 0;
    auto* out = static_cast<unsigned char*>(bytes);
    size_t produced = 0;
    int phase = 0;
    unsigned carry = 0;
    for (size_t i = 0; i < count && produced < capacity; ++i) {
        const int v = Classify(static_cast<unsigned char>(text[i]));
        if (v == -1) continue;
        if (v == -2) break;
        if (v == -3) {
            m_failed = true;
            break;
        }
        const auto bits = static_cast<unsigned>(v);
        switch (phase) {
            case 0: carry = bits; break;
            // With 19 and 22 this yields 19 * 4 + 1 = 77 (4D) and carries 6 into the next step.
            // Bits still carried when the text ends are dropped.
            case 1: out[produced++] = static_cast<unsigned char>(carry << 2 | bits >> 4); carry = bits & 15; break;
            case 2: out[produced++] = static_cast<unsigned char>(carry << 4 | bits >> 2); carry = bits & 3; break;
            default: out[produced++] = static_cast<unsigned char>(carry << 6 | bits); break;
        }
        phase = (phase + 1) & 3;
    }
    return produced;
}
