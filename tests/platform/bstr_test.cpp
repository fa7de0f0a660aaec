/*
 * Checks length-prefixed BSTR strings, the conversions between UTF-8 and UTF-16, and the BStr
 * holder. The BSTR tests allocate a string, look at its length, text and terminator, and free it
 * by hand, as a raw BSTR has no owner that would. The conversion tables run input through free
 * functions and compare whole results. The holder test follows ownership as a string is copied,
 * moved, detached and attached again.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads the four bytes in front of the first character, where the length is kept in bytes. The
// string must not be null. memcpy avoids reading character storage through an integer pointer.
uint32_t Prefix(BSTR s)
{
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<const char*>(s) - 4, 4);
    return n;
}

TEST(Bstr, LengthPrefixAndTerminator)
{
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    // Three units of two bytes; the terminator is not counted.
    EXPECT_EQ(Prefix(s), 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(std::u16string_view(s), u"abc"); // readable as a plain zero-terminated string
    SysFreeString(s);

    BSTR empty = SysAllocString(u"");
    // An empty string is a real allocation with a terminator, whereas a null BSTR has length 0 and
    // no memory to look at.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);
}

TEST(Bstr, EmbeddedZerosAreKept)
{
    const char16_t text[] = {u'a', 0, u'b'};
    // The length is passed because a search for the terminator would stop at the zero in the
    // middle.
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(BstrView(s), std::u16string_view(text, 3));
    EXPECT_EQ(s[3], u'\0');
    EXPECT_EQ(BstrToUtf8(s), std::string("a\0b", 3));
    SysFreeString(s);

    // With no source text, the length alone sets the size, and the units are expected to be zero.
    BSTR zeros = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(BstrView(zeros), std::u16string(4, u'\0'));
    SysFreeString(zeros);
}

TEST(Bstr, NullBstrIsEmpty)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(BstrToUtf8(nullptr), "");
    // Freeing null does nothing, so cleanup code needs no check.
    SysFreeString(nullptr);
}

TEST(Bstr, ByteLengthMayBeOdd)
{
    BSTR s = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringByteLen(s), 3u);
    // 3 / 2 rounds down to one whole unit; only the byte length still shows the third byte.
    EXPECT_EQ(SysStringLen(s), 1u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(s);
    // A full two-byte terminator follows even an odd number of bytes, so five bytes are compared.
    EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);
    SysFreeString(s);
}

TEST(Bstr, ReAllocFromItsOwnText)
{
    BSTR s = SysAllocString(u"hello");
    // s + 2 points into the string being replaced, so the new one has to be made before the old
    // one is freed.
    ASSERT_EQ(SysReAllocString(&s, s + 2), TRUE); // the source lives in the old string
    EXPECT_EQ(BstrView(s), u"llo");
    // A null source yields an empty string here, not a null pointer as SysAllocString gives.
    ASSERT_EQ(SysReAllocString(&s, nullptr), TRUE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 0u);
    EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
    SysFreeString(s);
}

TEST(Utf, Utf8ToUtf16Table)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    const char16_t R = 0xFFFD;
    // The number of replacements matters. A valid start cut short counts once: E2 82 before 'A'
    // gives one R, and the 'A' survives. Bytes that cannot belong together count singly: after E0
    // the next byte must be at least A0, so E0 80 80 gives three.
    const Case cases[] = {
        {"", u""},
        {"A~", u"A~"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xFF", {R}},                                 // never a lead byte
        {"\x80" "a", {R, u'a'}},                       // stray continuation
        {"\xC3", {R}},                                 // truncated at the end
        {"\xE2\x82" "A", {R, u'A'}},                   // truncated: one replacement
        {"\xC0\xAF", {R, R}},                          // overlong lead
        {"\xE0\x80\x80", {R, R, R}},                   // overlong three-byte form
        {"\xED\xA0\x80", {R, R, R}},                   // encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},            // above U+10FFFF
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf, Utf16ToUtf8Table)
{
    struct Case {
        std::u16string in;
        std::string out;
    };
    // U+1F600 is the pair D83D DE00 and becomes four bytes. Either half alone becomes EF BF BD,
    // and the unit after it is kept.
    const Case cases[] = {
        {u"A", "A"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {{char16_t(0xD83D)}, "\xEF\xBF\xBD"},                       // high surrogate at the end
        {{char16_t(0xDE00), u'a'}, "\xEF\xBF\xBD" "a"},             // lone low surrogate
        {{char16_t(0xD83D), u'a'}, "\xEF\xBF\xBD" "a"},             // high without a low
    };
    for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.in), c.out);
}

TEST(Utf, BstrFromUtf8)
{
    // The literal is split because a hex escape would take the following e as another digit.
    BSTR s = BstrFromUtf8("Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(BstrView(s), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(BstrToUtf8(s), "Gr\xC3\xBC\xC3\x9F" "e");
    SysFreeString(s);
}

TEST(BStrHolder, OwnsCopiesAndHandsOver)
{
    BStr a = BStr::FromUtf8("key");
    EXPECT_EQ(a.Length(), 3u);
    BSTR copy = a.Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a.Get());
    EXPECT_EQ(BstrView(copy), u"key");
    SysFreeString(copy);

    BStr b = std::move(a);
    // The move leaves the source empty, so the string has one owner and is freed once.
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Utf8(), "key");

    *b.Receive() = SysAllocString(u"out"); // what an out-parameter call does
    EXPECT_EQ(b.View(), u"out");
    // Detach gives the string up without freeing it; until Attach takes it, raw is its only owner
    // and leaving early would leak it.
    BSTR raw = b.Detach();
    EXPECT_EQ(b.Get(), nullptr);
    BStr c = BStr::Attach(raw);
    EXPECT_EQ(c.View(), u"out");
    EXPECT_EQ(BStr().Copy(), nullptr);
}

} // namespace
