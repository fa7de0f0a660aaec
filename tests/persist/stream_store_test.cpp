/*
 * Checks the binary stream form of serialized objects, and the Base64 codec, by comparing exact
 * bytes. The object tests put bytes into a memory stream or a plain block, save or load a
 * CThreeKeys object through CQWPersistenceImpl, and compare the bytes or the object's fields.
 * Tests of single records leave the object out and call ReadValue and WriteValue on a
 * CQWStreamPersistence. The Base64 tests use no stream and share no state with the rest.
 */
#include "persist/StreamStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "persist/Base64.h"
#include "persist/PersistenceImpl.h"
#include "platform/com/comptr.h"

namespace {
using Bytes = std::vector<unsigned char>;

// Three keys with defaults and an order, like every effect's serializer.
class CThreeKeys final : public IQWSerializable {
public:
    HRESULT Serialize(CQWArchive& ar) override
    {
        // Defaults go in before the first exchange, so a key the stream cannot supply ends up with
        // its default and not the object's earlier value. They differ from the member
        // initializers, which lets a test tell a load that did not start (a is 7) from one that
        // ran out of data (b is 2).
        if (ar.IsLoading()) a = 1, b = 2, c = 3;
        // The three keys share one name, so only their order tells them apart in the stream.
        for (LONG* field : {&a, &b, &c}) {
            const HRESULT hr = ExchangeLong(ar, *field, "key");
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // A small positive, a negative and four distinct bytes, so a wrong sign or byte order shows in
    // the stored form.
    LONG a = 7, b = -2, c = 0x01020304;
};

// 7, -2 and 0x01020304 as little-endian two's complement.
const Bytes kThreeKeysForm = {0x07, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};

// Returns a memory stream that holds the bytes and is rewound, since a load starts at the current
// position. TRUE ties the global memory to the stream, so releasing the stream frees it.
ComPtr<IStream> StreamOf(const Bytes& bytes)
{
    ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.ReleaseAndGetAddressOf()), S_OK);
    // The data pointer of an empty vector may be null, so it is not passed on.
    if (!bytes.empty()) {
        EXPECT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    }
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

// Returns the whole content wherever the stream stood: seeking to the end yields the size, and
// seeking back lets the read start at the first byte.
Bytes ContentOf(IStream* s)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    s->Seek(zero, STREAM_SEEK_END, &end);
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    Bytes out(static_cast<size_t>(end.QuadPart));
    ULONG got = 0;
    if (!out.empty()) s->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    return out;
}
}  // namespace

TEST(StreamStore, BinaryFormIsFourLittleEndianBytesPerKeyInOrder)
{
    CQWPersistenceImpl impl;
    CThreeKeys obj;
    ComPtr<IStream> s = StreamOf({});
    ASSERT_EQ(impl.SaveToStream(s.Get(), &obj), S_OK);
    EXPECT_EQ(ContentOf(s.Get()), kThreeKeysForm);
    EXPECT_EQ(impl.GetSerializedSize(&obj), 12u);

    // SaveToBuffer is given no size, so the caller must provide room for the whole form, here 3 *
    // 4 = 12 bytes.
    Bytes block(12);
    ASSERT_EQ(impl.SaveToBuffer(block.data(), &obj), S_OK);
    EXPECT_EQ(block, kThreeKeysForm);

    CThreeKeys loaded;
    // The initializers equal the expected values, so without this a load that did nothing would
    // pass.
    loaded.a = loaded.b = loaded.c = 0;
    ASSERT_EQ(impl.LoadFromStream(StreamOf(kThreeKeysForm).Get(), &loaded), S_OK);
    EXPECT_EQ(loaded.a, 7);
    EXPECT_EQ(loaded.b, -2);
    EXPECT_EQ(loaded.c, 0x01020304);
}

TEST(StreamStore, LoadFromBufferTakesExactlyTheSerializedSize)
{
    CQWPersistenceImpl impl;
    Bytes block = {0x05, 0, 0, 0, 0x06, 0, 0, 0, 0x08, 0, 0, 0, 0xAA, 0xBB};  // two stray bytes after
    CThreeKeys obj;
    // No length is passed: the object's own serialized size, 12, decides how much is read, and the
    // block must hold at least that.
    ASSERT_EQ(impl.LoadFromBuffer(block.data(), &obj), S_OK);
    EXPECT_EQ(obj.a, 5);
    EXPECT_EQ(obj.b, 6);
    EXPECT_EQ(obj.c, 8);
}

TEST(StreamStore, NullArgumentsAndAStreamThatEndsEarly)
{
    CQWPersistenceImpl impl;
    CThreeKeys obj;
    // A null stream and a null buffer give different codes, and for buffers saving and loading
    // differ too.
    EXPECT_EQ(impl.SaveToStream(nullptr, &obj), E_POINTER);
    EXPECT_EQ(impl.LoadFromStream(nullptr, &obj), E_POINTER);
    EXPECT_EQ(impl.SaveToBuffer(nullptr, &obj), E_INVALIDARG);
    EXPECT_EQ(impl.LoadFromBuffer(nullptr, &obj), STG_E_INVALIDPOINTER);
    EXPECT_EQ(obj.a, 7);  // untouched

    // One whole value and half of the next: the rest keep their defaults and
    // the load succeeds.
    ASSERT_EQ(impl.LoadFromStream(StreamOf({0x09, 0, 0, 0, 0x44, 0x44}).Get(), &obj), S_OK);
    EXPECT_EQ(obj.a, 9);
    // b is the default 2, neither the earlier -2 nor something made of the two 0x44 bytes: a
    // partial value does not reach the field.
    EXPECT_EQ(obj.b, 2);
    EXPECT_EQ(obj.c, 3);

    // A zero-size value reads and writes nothing, wherever the stream is.
    for (const Bytes& bytes : {Bytes{}, Bytes{1, 2, 3}}) {
        ComPtr<IStream> s = StreamOf(bytes);
        CQWStreamPersistence store(s.Get());
        LONG untouched = 5;
        EXPECT_EQ(store.ReadValue(&untouched, 0, "k", Scalar, kVtI4), S_OK);
        EXPECT_EQ(store.WriteValue(&untouched, 0, "k", Binary, 0), S_OK);
        EXPECT_EQ(untouched, 5);
    }

    class CFailing final : public IQWSerializable {
    public:
        HRESULT Serialize(CQWArchive&) override { return E_NOTIMPL; }
    } failing;
    // The size is returned without an HRESULT, so a failing Serialize shows up as 0.
    EXPECT_EQ(impl.GetSerializedSize(&failing), 0u);
}

TEST(StreamStore, StringRecordsAreBoundedByTheCallersBuffer)
{
    {
        ComPtr<IStream> s = StreamOf({});
        CQWStreamPersistence store(s.Get());
        // C3 A9 is one UTF-16 unit, 0x00E9, so the count after the four 0xFF bytes is 3 units for
        // 4 bytes of input. No terminator is stored.
        ASSERT_EQ(store.WriteValue("ab\xC3\xA9", 0, "k", String, 0), S_OK);
        EXPECT_EQ(ContentOf(s.Get()),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a', 0, 'b', 0, 0xE9, 0}));
    }
    // A record and the outcome of reading it into a buffer of `size` bytes. It starts with a
    // four-byte length for 8-bit text, or with four 0xFF bytes and a count of UTF-16 units for
    // wide text.
    struct Case {
        const char* what;
        Bytes record;
        ULONG size;
        HRESULT hr;
        const char* text;  // null: the buffer stays as it was
    };
    // The size includes the terminator, so "abc" fits 4 and "abcd" does not. Wide text is measured
    // as UTF-8: E9 and x become three bytes plus a terminator, too many for 3. A length beyond the
    // buffer fails even where the text is missing as well, while a fitting record cut short
    // returns S_OK and leaves the buffer alone, so S_OK does not prove that text arrived.
    const Case cases[] = {
        {"8-bit", {3, 0, 0, 0, 'a', 'b', 'c'}, 8, S_OK, "abc"},
        {"8-bit filling the buffer", {3, 0, 0, 0, 'a', 'b', 'c'}, 4, S_OK, "abc"},
        {"8-bit one too long", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}, 4, E_FAIL, nullptr},
        {"8-bit huge length", {0xFE, 0xFF, 0xFF, 0xFF, 'a'}, 8, E_FAIL, nullptr},
        {"8-bit cut short", {5, 0, 0, 0, 'a', 'b'}, 8, S_OK, nullptr},
        {"wide", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xE9, 0, 'x', 0}, 8, S_OK, "\xC3\xA9x"},
        {"wide growing past the buffer", {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0xE9, 0, 'x', 0}, 3, E_FAIL, nullptr},
        {"wide more units than the buffer", {0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 'x', 0}, 8, E_FAIL, nullptr},
        {"wide count at the limit", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x40}, 8, E_FAIL, nullptr},
        {"wide cut short", {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'x', 0}, 8, S_OK, nullptr},
        {"only part of the tag", {0xFF, 0xFF}, 8, S_OK, nullptr},
        {"zero-size buffer", {0, 0, 0, 0}, 0, E_FAIL, nullptr},
    };
    for (const auto& c : cases) {
        ComPtr<IStream> s = StreamOf(c.record);
        CQWStreamPersistence store(s.Get());
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(store.ReadValue(buffer, c.size, "k", String, 0), c.hr) << c.what;
        // Nothing is written past the text and its terminator.
        const size_t used = c.text ? std::strlen(c.text) + 1 : 0;
        if (c.text) {
            EXPECT_STREQ(buffer, c.text) << c.what;
        }
        // For "abc" used is 4 and the other 12 bytes must still be '#'; with no expected text all
        // 16 must be.
        EXPECT_EQ(std::string(buffer + used, sizeof buffer - used), std::string(sizeof buffer - used, '#')) << c.what;
    }
}

TEST(Base64, EncodeGroupsPaddingAndLineBreaks)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // 54 bytes are 18 groups of three, and 18 * 4 = 72 characters fill one line exactly.
    const std::string zeros54(54, '\0');
    const Case cases[] = {
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
        {"Man", "TWFu"},
        {"", ""},
        {"\xFB\xFF", "+/8="},
        {zeros54, std::string(72, 'A') + "\n"},
        {zeros54 + "abc", std::string(72, 'A') + "\nYWJj"},
    };
    for (const auto& c : cases) {
        CQWBase64Encoder codec;
        char text[128];
        const size_t n = codec.Encode(c.in.data(), c.in.size(), text, sizeof text);
        EXPECT_EQ(std::string(text, n), c.out) << c.out;
    }

    // With both flags set, the break after a full line is followed by another that closes the
    // output, hence two pairs here and one after the short text.
    CQWBase64Encoder crlf(true, true);
    char text[128];
    size_t n = crlf.Encode(zeros54.data(), 54, text, sizeof text);
    EXPECT_EQ(std::string(text, n), std::string(72, 'A') + "\r\n\r\n");
    n = crlf.Encode("a", 1, text, sizeof text);
    EXPECT_EQ(std::string(text, n), "YQ==\r\n");

    CQWBase64Encoder small;
    // Eight characters are due and five fit: the output is cut inside a group and the count tells
    // how much was written.
    n = small.Encode("abcabc", 6, text, 5);
    EXPECT_EQ(std::string(text, n), "YWJjY");
    // Both sizes round up to whole groups: 4 bytes need two groups of four characters, and 5
    // characters count as two groups of three bytes.
    EXPECT_EQ(CQWBase64Encoder::EncodedSize(4), 8u);
    EXPECT_EQ(CQWBase64Encoder::DecodedSize(5), 6u);
}

TEST(Base64, DecodeSkipsBlanksAndStopsAtForeignCharacters)
{
    struct Case {
        std::string in;
        std::string out;
        bool failed;
    };
    // In "YW*j" the first two characters carry 12 bits, enough for the byte 'a', which is kept
    // when the foreign character stops the decoding. Padding also ends the input but is no
    // failure, so "junk" is ignored.
    const Case cases[] = {
        {"YWJj", "abc", false},
        {"YW\nJj", "abc", false},
        {" Y W\r\n\tJ\fj", "abc", false},
        {"YWI=", "ab", false},
        {"YQ==junk", "a", false},
        {"YW*j", "a", true},
        {std::string("YW\0j", 4), "a", true},
        {"+/8=", "\xFB\xFF", false},
    };
    for (const auto& c : cases) {
        CQWBase64Encoder codec;
        unsigned char out[16];
        const size_t n = codec.Decode(c.in.data(), c.in.size(), out, sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out) << c.in;
        EXPECT_EQ(codec.Failed(), c.failed) << c.in;
    }
    CQWBase64Encoder codec;
    unsigned char out[3];
    // The six characters hold only four bytes, yet room for two whole groups is demanded, and a
    // smaller buffer gets nothing instead of a part as in Encode.
    EXPECT_EQ(codec.Decode("YWJjYQ", 6, out, 3), 0u);  // needs room for 6
}
