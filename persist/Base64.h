// CQWBase64Encoder: the Base64 codec with which text stores keep binary
// values. It always writes into the caller's memory; one object per value.
#pragma once
#include <cstddef>
#include <cstdint>

class CQWBase64Encoder {
public:
    // Line breaks come after the group that brings a line to lineLength
    // characters or more.
    explicit CQWBase64Encoder(bool crlf = false, bool finalBreak = false, size_t lineLength = 72)
        : m_lineLength(lineLength), m_crlf(crlf), m_finalBreak(finalBreak)
    {
    }

    // Length of the encoded text without line breaks.
    static size_t EncodedSize(size_t n) { return 4 * ((n + 2) / 3); }
    // Byte capacity Decode requires for n characters of text.
    static size_t DecodedSize(size_t n) { return ((n + 3) / 4) * 3; }

    // Returns the number of characters written, at most `capacity`; the text
    // is not zero-terminated.
    size_t Encode(const void* bytes, size_t count, char* text, size_t capacity);
    // Returns the number of bytes produced; 0 without decoding anything when
    // capacity is below DecodedSize(count). Blanks are skipped, '=' ends the
    // text, and any other character outside the alphabet ends it as a failure.
    size_t Decode(const char* text, size_t count, void* bytes, size_t capacity);
    // True when the last Decode stopped at a character outside the alphabet.
    bool Failed() const { return m_failed; }

private:
    size_t m_lineLength;
    bool m_crlf;
    bool m_finalBreak;
    bool m_failed = false;
};
