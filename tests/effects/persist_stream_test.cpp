// IPersistStream of the effect filters: the version header, the binary form
// after it, the sizes, and the XML export of the same settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_fixtures.h"
#include "effect_list.h"
#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"
#include "platform/com/comptr.h"
#include "platform/media/persiststream.h"
#include "platform/temp_dir.h"

namespace {
// A filter held by one reference for the test's lifetime.
template <class Filter>
struct Held {
    // The filter member is initialised before this body runs, so the pointer is already valid
    // here.
    Held() { filter->AddRef(); }
    ~Held() { filter->Release(); }
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Filter* operator->() const { return filter; }
    // Returns a borrowed pointer: callers must not release it or use it after the Held object is
    // gone.
    IPersistStream* Persist() const
    {
        IPersistStream* persist = nullptr;
        EXPECT_EQ(filter->NonDelegatingQueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
        if (persist) persist->Release();  // the filter's own reference keeps it
        return persist;
    }
    Filter* filter = new CQEffectFilter<Filter>(nullptr, nullptr);
};

ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes)
{
    ComPtr<IStream> stream;
    // With a null handle and TRUE the stream allocates its own memory and frees it on its last
    // release.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    }
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end, so without this a reader would find no data.
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    return stream;
}

// Returns the whole content whatever the current position is, by seeking to the end for the length
// and then back to the start. The stream is left at its end.
std::vector<BYTE> BytesOf(IStream* stream)
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    std::vector<BYTE> bytes(static_cast<size_t>(end.QuadPart));
    // Stays 0 when the read is skipped, which matches the size of an empty stream.
    ULONG got = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got), S_OK);
    }
    EXPECT_EQ(got, bytes.size());
    return bytes;
}

// Each character as one UTF-16LE code unit.
std::vector<BYTE> Wide(const std::string& text)
{
    std::vector<BYTE> bytes;
    // '7' becomes the bytes 37 00 in hex. This holds for the plain ASCII text used here.
    for (char c : text) bytes.insert(bytes.end(), {static_cast<BYTE>(c), 0});
    return bytes;
}

// Lays out each value in four bytes, low byte first, whatever the machine's own order: 300 is 2C
// 01 00 00 in hex.
std::vector<BYTE> Ints(std::initializer_list<uint32_t> values)
{
    std::vector<BYTE> bytes;
    for (uint32_t v : values)
        bytes.insert(bytes.end(), {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                                   static_cast<BYTE>(v >> 24)});
    return bytes;
}

// Takes the left side by value and appends to that copy, so a test can write header + body without
// changing either.
std::vector<BYTE> operator+(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Glass Tile's nine keys, in order, as the filter reports them.
std::vector<LONG> GlassTileValues(CQGlassTileFilter* f)
{
    std::map<std::string, LONG> values;
    std::vector<std::string> order;
    EXPECT_EQ(SaveSettings(f, values, &order), S_OK);
    std::vector<LONG> out;
    // Follows the order reported by Save, since the map itself would list the keys alphabetically.
    for (const auto& key : order) out.push_back(values[key]);
    return out;
}

// A memory stream whose reads and writes fail once `budget` bytes have moved.
class CFaultyStream final : public IStream {
public:
    // The stream is filled through StreamOf, so preparing its content costs nothing of the budget.
    CFaultyStream(const std::vector<BYTE>& bytes, ULONG budget) : m_inner(StreamOf(bytes)), m_budget(budget) {}
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the stack, so the counts are fixed and never delete it. It has to
    // outlive the call that uses it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // A request larger than what is left is refused whole and uses up nothing, so no partial
        // transfer takes place.
        if (cb > m_budget) return STG_E_READFAULT;
        m_budget -= cb;
        return m_inner->Read(pv, cb, pcbRead);
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (cb > m_budget) return STG_E_WRITEFAULT;
        m_budget -= cb;
        return m_inner->Write(pv, cb, pcbWritten);
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override
    {
        return m_inner->Seek(move, origin, position);
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    // Lets a test look at what was written without going through the budget.
    IStream* Inner() const { return m_inner.Get(); }

private:
    ComPtr<IStream> m_inner;
    // Bytes that may still move, shared by reads and writes.
    ULONG m_budget;
};

// In key order: enabled, area enabled, left, top, right, bottom, tile width, tile height,
// refraction.
const std::vector<LONG> kGlassTileDefaults = {1, 0, 0, 0, 1, 1, 20, 20, 2};
}  // namespace

TEST(PersistStream, GlassTileSavesHeaderThenNineIntegers)
{
    Held<CQGlassTileFilter> f;
    ASSERT_EQ(f->put_EffectAreaEnabled(VARIANT_TRUE), S_OK);
    ASSERT_EQ(f->put_Right(300), S_OK);
    ASSERT_EQ(f->put_Bottom(200), S_OK);
    ASSERT_EQ(f->put_Left(3), S_OK);
    ASSERT_EQ(f->put_Top(4), S_OK);
    ASSERT_EQ(f->put_TileWidth(7), S_OK);
    ASSERT_EQ(f->put_TileHeight(50), S_OK);
    ASSERT_EQ(f->put_Refraction(10), S_OK);
    IPersistStream* persist = f.Persist();
    ASSERT_NE(persist, nullptr);

    // The puts above have changed seven settings or more and the flag is still clear, so it does
    // not tell whether there is something to save.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ComPtr<IStream> stream = StreamOf({});
    ASSERT_EQ(persist->Save(stream.Get(), FALSE), S_OK);
    // Twelve characters of two bytes and nine integers of four make 24 + 36 = 60 bytes. The first
    // integer is the enabled flag, which was left at its default.
    const std::vector<BYTE> expected = Wide("00000000000 ") + Ints({1, 1, 3, 4, 300, 200, 7, 50, 10});
    ASSERT_EQ(expected.size(), 60u);
    EXPECT_EQ(BytesOf(stream.Get()), expected);
    // Save sets the flag to the opposite of fClearDirty; puts leave it alone.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // The temporary stream lives until the end of the statement, which is long enough for Save.
    ASSERT_EQ(persist->Save(StreamOf({}).Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(f->put_Refraction(3), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Back into a fresh filter.
    Held<CQGlassTileFilter> g;
    ComPtr<IStream> again = StreamOf(expected);
    ASSERT_EQ(g.Persist()->Load(again.Get()), S_OK);
    // Compared as values and not as bytes, so the load is checked apart from the save.
    EXPECT_EQ(GlassTileValues(g.filter), (std::vector<LONG>{1, 1, 3, 4, 300, 200, 7, 50, 10}));

    // A null stream or size pointer is reported and not used.
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);
}

TEST(PersistStream, HeaderParsing)
{
    // Each of the nine values differs from its default, so a setting that was not loaded would be
    // seen.
    const std::vector<BYTE> body = Ints({0, 1, 5, 6, 70, 80, 9, 11, 4});
    const std::vector<LONG> loaded = {0, 1, 5, 6, 70, 80, 9, 11, 4};
    struct Case {
        const char* name;
        std::vector<BYTE> header;
        HRESULT hr;
        // What FileVersion must return after the load; 0 when the header is refused.
        LONG version;
    };
    // One blank, control character or NUL ends the number and the integers start right after it.
    // 4294967297 is 2^32 + 1 and so reads as 1. In the 8-bit case two bytes form one unit, 3030 in
    // hex, which is not a digit. The NUL case gives its length explicitly, because the string
    // would otherwise end before the NUL.
    const Case cases[] = {
        {"eleven digits and a space", Wide("00000000042 "), S_OK, 42},
        {"short number, tab", Wide("7\t"), S_OK, 7},
        {"negative, CR", Wide("-12\r"), S_OK, -12},
        {"LF", Wide("3\n"), S_OK, 3},
        {"NUL", Wide(std::string("0\0", 2)), S_OK, 0},
        {"no digits at all", Wide(" "), S_OK, 0},
        {"wraps in 32 bits", Wide("4294967297 "), S_OK, 1},
        {"letter after digits", Wide("12a"), VFW_E_INVALID_FILE_FORMAT, 0},
        {"8-bit header", {'0', '0', ' ', 0}, VFW_E_INVALID_FILE_FORMAT, 0},
        {"sign twice", Wide("--1 "), VFW_E_INVALID_FILE_FORMAT, 0},
    };
    for (const auto& c : cases) {
        Held<CQGlassTileFilter> f;
        // Moves one setting off its default, so settings left alone can be told from settings
        // reset to defaults.
        ASSERT_EQ(f->put_Refraction(7), S_OK);
        const std::vector<LONG> before = GlassTileValues(f.filter);
        ComPtr<IStream> stream = StreamOf(c.header + body);
        EXPECT_EQ(f.Persist()->Load(stream.Get()), c.hr) << c.name;
        EXPECT_EQ(f->FileVersion(), c.version) << c.name;
        // A refused header loads nothing.
        EXPECT_EQ(GlassTileValues(f.filter), c.hr == S_OK ? loaded : before) << c.name;
    }
}

TEST(PersistStream, ShortStreams)
{
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        HRESULT hr;
        // Settings expected after the load; an empty list means that they must be unchanged.
        std::vector<LONG> values;
    };
    // The cut decides the result: once the header is complete, running out of data is no error and
    // the settings not reached take their defaults, so Refraction 7 becomes 2 again. A cut inside
    // the header is refused and Refraction stays 7.
    const Case cases[] = {
        // The data ends after three integers: those load, the rest keep defaults.
        {"three values", Wide("00000000000 ") + Ints({0, 1, 9}), S_OK, {0, 1, 9, 0, 1, 1, 20, 20, 2}},
        {"header only", Wide("00000000000 "), S_OK, kGlassTileDefaults},
        // A header cut short is not this format; nothing is loaded (no values
        // listed: the filter keeps what it held).
        {"empty", {}, VFW_E_INVALID_FILE_FORMAT, {}},
        {"inside the digits", Wide("0000"), VFW_E_INVALID_FILE_FORMAT, {}},
        {"half a character", {'0'}, VFW_E_INVALID_FILE_FORMAT, {}},
    };
    for (const auto& c : cases) {
        Held<CQGlassTileFilter> f;
        ASSERT_EQ(f->put_Refraction(7), S_OK);
        const std::vector<LONG> before = GlassTileValues(f.filter);
        ComPtr<IStream> stream = StreamOf(c.bytes);
        EXPECT_EQ(f.Persist()->Load(stream.Get()), c.hr) << c.name;
        EXPECT_EQ(GlassTileValues(f.filter), c.values.empty() ? before : c.values) << c.name;
    }
}

TEST(PersistStream, StreamFailuresComeBackAndStopTheTransfer)
{
    Held<CQGlassTileFilter> f;
    ASSERT_EQ(f->put_Left(5), S_OK);
    IPersistStream* persist = f.Persist();
    // A failed save leaves the dirty flag as it was.
    for (ULONG budget : {0u, 24u + 8u}) {
        // A budget of 0 fails in the header. With 32 bytes the header takes 24 and two integers
        // take 8, so the third integer fails.
        CFaultyStream stream({}, budget);
        EXPECT_EQ(persist->Save(&stream, FALSE), STG_E_WRITEFAULT) << budget;
        // A successful Save with FALSE would have set the flag, so S_FALSE shows that it is
        // touched only after the last write.
        EXPECT_EQ(persist->IsDirty(), S_FALSE) << budget;
        // Exactly the budget has arrived, which means that nothing was written after the fault.
        EXPECT_EQ(BytesOf(stream.Inner()).size(), budget) << budget;
    }

    const std::vector<BYTE> saved = Wide("00000000000 ") + Ints({0, 1, 9, 8, 70, 80, 9, 11, 4});
    {
        // Inside the header: nothing is loaded.
        const std::vector<LONG> before = GlassTileValues(f.filter);
        // Four bytes are only two of the header's twelve characters.
        CFaultyStream stream(saved, 4);
        EXPECT_EQ(persist->Load(&stream), STG_E_READFAULT);
        EXPECT_EQ(GlassTileValues(f.filter), before);
    }
    // After two values: those two are loaded, the rest have their defaults.
    CFaultyStream stream(saved, 24 + 8);
    EXPECT_EQ(persist->Load(&stream), STG_E_READFAULT);
    // Left is 0, neither the 5 put earlier nor the 9 in the stream: the defaults were set first
    // and the third read failed. A read fault is returned as an error, unlike data that simply
    // ends.
    EXPECT_EQ(GlassTileValues(f.filter), (std::vector<LONG>{0, 1, 0, 0, 1, 1, 20, 20, 2}));
}

TEST(PersistStream, EveryFilterAnswersWithItsClassAndSize)
{
    for (const EffectClass& c : kEffectClasses) {
        SCOPED_TRACE(c.desc->name);
        HRESULT hr = S_OK;
        // The list creates filters of different classes, so the test works through their common
        // base and the cast must succeed.
        auto* filter = dynamic_cast<CQEFXCommon*>(c.create(nullptr, &hr));
        ASSERT_NE(filter, nullptr);
        // Taken before an interface is requested, so that releasing the interface cannot destroy
        // the filter.
        filter->AddRef();
        ComPtr<IPersistStream> persist;
        ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IPersistStream,
                                                      reinterpret_cast<void**>(persist.ReleaseAndGetAddressOf())),
                  S_OK);
        CLSID clsid{};
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.desc->Clsid());
        // The header, then 4 bytes for each stored key.
        ULARGE_INTEGER size{};
        ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
        // Glass Tile with its nine keys gives 24 + 36 = 60. A key added to storedOrder must
        // therefore also be written by Save.
        EXPECT_EQ(size.QuadPart, 24 + 4 * c.desc->storedOrder.size());
        // What Save writes is exactly that long and loads back.
        ComPtr<IStream> stream = StreamOf({});
        ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
        const std::vector<BYTE> saved = BytesOf(stream.Get());
        EXPECT_EQ(saved.size(), size.QuadPart);
        ComPtr<IStream> again = StreamOf(saved);
        EXPECT_EQ(persist->Load(again.Get()), S_OK);
        // Gives up the interface reference first, so the Release below drops the last one.
        persist.Reset();
        filter->Release();
    }
}

TEST(PersistStream, GlassTileExportsToXmlInNewDirectories)
{
    TempDir dir;
    // The directories x and y do not exist yet; SaveToXml has to create them before it can write
    // the file.
    const std::string path = dir.Path() + "/x/y/glass.xml";
    Held<CQGlassTileFilter> f;
    ASSERT_EQ(f->put_TileWidth(33), S_OK);
    ASSERT_EQ(CQWPersistenceImpl().SaveToXml(path.c_str(), "QUIL Video EFX Glass Tile Filter", f.filter), S_OK);
    // Compared character by character, so tabs, line ends and key order are part of the expected
    // form. Only Tile_Width differs from the defaults.
    EXPECT_EQ(ReadText(path),
              "<?xml version=\"1.0\"?>\n"
              "<doc title=\"QUIL Video EFX Glass Tile Filter\">\n"
              "\t<PARAMETERS>\n"
              "\t\t<Glass_Tile_Enabled>1</Glass_Tile_Enabled>\n"
              "\t\t<Effect_Area_Enabled>0</Effect_Area_Enabled>\n"
              "\t\t<Left>0</Left>\n"
              "\t\t<Top>0</Top>\n"
              "\t\t<Right>1</Right>\n"
              "\t\t<Bottom>1</Bottom>\n"
              "\t\t<Tile_Width>33</Tile_Width>\n"
              "\t\t<Tile_Height>20</Tile_Height>\n"
              "\t\t<Refraction>2</Refraction>\n"
              "\t</PARAMETERS>\n"
              "</doc>\n");
    // Another filter's title and other letter cases load all the same.
    WriteText(path, "<doc title='QUIL Video EFX Lens Filter'><PARAMETERS><GLASS_TILE_ENABLED>0</GLASS_TILE_ENABLED>"
                    "<effect_area_enabled>1</effect_area_enabled><Left>2</Left><Top>3</Top><Right>40</Right>"
                    "<Bottom>50</Bottom><TILE_WIDTH>6</TILE_WIDTH><Tile_Height>8</Tile_Height>"
                    "<Refraction>9</Refraction></PARAMETERS></doc>");
    Held<CQGlassTileFilter> g;
    ASSERT_EQ(CQWPersistenceImpl().LoadFromXml(path.c_str(), "", g.filter), S_OK);
    // Each of these nine values differs from its default, so a key that was not matched because of
    // its letter case would show.
    EXPECT_EQ(GlassTileValues(g.filter), (std::vector<LONG>{0, 1, 2, 3, 40, 50, 6, 8, 9}));
}
