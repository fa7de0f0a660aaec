/*
 * Drives an effect filter's frame handling without a graph: type negotiation, the effect area, the
 * walking and copying of frames, and buffer sizing. The input pin is connected directly to a test
 * pin, since frame size, stride and area limits follow from the connected type. Tests set
 * parameters either through Common(), which bypasses the clamp, or through the setters, which
 * apply it. Transform then runs on hand-made samples, and the effect's counters with lastFrame and
 * lastArea show which routine ran and on what geometry.
 */
#include "frame/EffectFilter.h"

#include <gtest/gtest.h>

#include "test_effect.h"
#include "video_fixtures.h"
#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

namespace {
// The filter lives by its reference count: SetUp takes the reference that TearDown gives back. The
// pin is disconnected before that release, and only if still connected, as some tests disconnect
// it themselves.
class EffectFilterTest : public ::testing::Test {
protected:
    void SetUp() override { filter->AddRef(); }
    void TearDown() override
    {
        if (filter->InputConnected()) filter->GetPin(0)->Disconnect();
        filter->Release();
    }
    HRESULT Connect(const CMediaType& mt) { return filter->GetPin(0)->ReceiveConnection(&upstream, &mt); }
    // Writes the stored edges directly, past the clamp in SetEffectArea, so a test can plant
    // values outside the frame. The order here is left, top, right, bottom, whereas SetEffectArea
    // takes left, right, top, bottom.
    void Area(LONG l, LONG t, LONG r, LONG b)
    {
        auto& c = filter->Common();
        c.left = l;
        c.top = t;
        c.right = r;
        c.bottom = b;
    }
    std::vector<LONG> StoredArea()
    {
        auto& c = filter->Common();
        return {c.left.load(), c.top.load(), c.right.load(), c.bottom.load()};
    }

    CUpstreamPin upstream;
    CTestEffect* filter = new CTestEffect;
};

// Neighboring bytes differ by 7 modulo 256, so a shifted copy shows up: 3, 10, 17, and after 255
// at index 36 comes 6. No byte v equals 255 - v, since 255 is odd, so an inverted byte cannot be
// mistaken for a copied one.
std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i * 7 + 3);
    return v;
}
}  // namespace

TEST_F(EffectFilterTest, DisabledCopiesAndSetsLength)
{
    ASSERT_EQ(Connect(MakeRgb24(5, 3)), S_OK);
    filter->Common().enabled = 0;
    // A row of 5 pixels is 15 bytes padded to 16, so 3 rows make 48. Comparing the whole buffer
    // shows that the disabled copy takes the padding along.
    TestSample in(48), out(48, 0xEE);
    in.Fill(Pattern(48));
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(out.data, in.data);
    EXPECT_EQ(out.sample->GetActualDataLength(), 48);
    EXPECT_EQ(filter->frames + filter->areas, 0);
}

TEST_F(EffectFilterTest, GrayFramesPassThroughWhateverTheParameters)
{
    ASSERT_EQ(Connect(MakeGray8(5, 3, 256, 0)), S_OK);
    EXPECT_EQ(filter->InputBitCount(), 8);
    TestSample in(24), out(24);
    in.Fill(Pattern(24));
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(out.data, in.data);
    EXPECT_EQ(filter->frames, 0);
    // The 8-bit path leaves the data length as the allocator gave it.
    EXPECT_EQ(out.sample->GetActualDataLength(), 0);
}

TEST_F(EffectFilterTest, WholeFrameLeavesRowPaddingAlone)
{
    ASSERT_EQ(Connect(MakeRgb24(5, 2)), S_OK);  // stride 16, 15 bytes of pixels
    TestSample in(32), out(32, 0xEE);
    in.Fill(Pattern(32));
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(filter->frames, 1);
    for (int i = 0; i < 32; ++i) {
        const int x = i % 16;
        // Byte 15 of each row is padding, where the output keeps its 0xEE, unlike on the disabled
        // path, which copies it.
        EXPECT_EQ(out.data[i], x < 15 ? 255 - in.data[i] : 0xEE) << i;
    }
    EXPECT_EQ(out.sample->GetActualDataLength(), 32);
}

TEST_F(EffectFilterTest, TopDownFramesAreWalkedBottomRowFirst)
{
    ASSERT_EQ(Connect(MakeRgb24(1, -3)), S_OK);
    TestSample in(12), out(12);
    ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
    EXPECT_EQ(filter->lastFrame.height, 3);
    // Rows of one pixel take 4 bytes. Row 0 of a top-down buffer is the top of the picture, so the
    // walk starts at the last row, byte 8, and the stride of -4 leads through byte 4 to byte 0.
    EXPECT_EQ(filter->lastFrame.stride, -4);
    EXPECT_EQ(filter->lastFrame.src, in.data.data() + 8);
    EXPECT_EQ(out.data[0], 255);
}

TEST_F(EffectFilterTest, SamplesTooSmallForTheFrameAreRefused)
{
    ASSERT_EQ(Connect(MakeRgb24(4, 4)), S_OK);
    TestSample in(48), small(47);
    EXPECT_EQ(filter->Transform(in.sample, small.sample), E_FAIL);
    EXPECT_EQ(filter->Transform(small.sample, in.sample), E_FAIL);
}

TEST_F(EffectFilterTest, AreaOriginFollowsRowOrder)
{
    struct Case {
        LONG height, l, t, r, b, originRow;
    };
    // originRow is the buffer row where the area begins. Bottom-up rows count from the bottom,
    // giving height - bottom, so an area from 0 to 2 starts at 4 - 2 = 2; top-down it starts at
    // top, 0. The first pair, 1 to 3, gives 1 either way, so it is the second pair that tells the
    // row orders apart.
    const Case cases[] = {
        {4, 1, 1, 3, 3, 1},
        {-4, 1, 1, 3, 3, 1},
        {4, 1, 0, 3, 2, 2},
        {-4, 1, 0, 3, 2, 0},
    };
    for (const auto& c : cases) {
        CTestEffect* f = new CTestEffect;
        f->AddRef();
        CUpstreamPin up;
        const CMediaType mt = MakeRgb24(4, c.height);
        ASSERT_EQ(f->GetPin(0)->ReceiveConnection(&up, &mt), S_OK);
        f->Common().effectAreaEnabled = 1;
        f->SetEffectArea(c.l, c.r, c.t, c.b);
        TestSample in(48), out(48);
        in.Fill(Pattern(48));
        ASSERT_EQ(f->Transform(in.sample, out.sample), S_OK);
        EXPECT_EQ(f->lastArea.originRow, c.originRow) << c.height << " " << c.t;
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 12; ++x) {
                const bool inside = row >= c.originRow && row < c.originRow + 2 && x >= 3 && x < 9;
                const int i = row * 12 + x;
                EXPECT_EQ(out.data[i], inside ? 255 - in.data[i] : in.data[i]);
            }
        f->GetPin(0)->Disconnect();
        f->Release();
    }
}

TEST_F(EffectFilterTest, StoredAreaOutsideTheFrameWorksAsItsIntersection)
{
    ASSERT_EQ(Connect(MakeRgb24(4, 4)), S_OK);
    filter->Common().effectAreaEnabled = 1;
    struct Case {
        LONG l, t, r, b;
        EffectArea expected;
    };
    // Left ends within the frame and right no smaller than left: 5 and -3 become 4 and 4, an empty
    // area that Transform still accepts. The origin row is 4 - bottom, so 3 to 1 becomes 3 to 3 at
    // row 1.
    const Case cases[] = {
        {2, 1, 5000, 9000, {2, 1, 4, 4, 0}},
        {-7, -3, 2, 2, {0, 0, 2, 2, 2}},
        {5, 0, -3, 2, {4, 0, 4, 2, 2}},
        {3, 3, 1, 1, {3, 3, 3, 3, 1}},
    };
    for (const auto& c : cases) {
        Area(c.l, c.t, c.r, c.b);
        TestSample in(48), out(48);
        in.Fill(Pattern(48));
        ASSERT_EQ(filter->Transform(in.sample, out.sample), S_OK);
        const EffectArea& a = filter->lastArea;
        EXPECT_EQ((std::vector<LONG>{a.left, a.top, a.right, a.bottom, a.originRow}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom,
                                     c.expected.originRow}));
    }
}

TEST_F(EffectFilterTest, SetEffectAreaClampsAsDocumented)
{
    ASSERT_EQ(Connect(MakeRgb24(640, 480)), S_OK);
    struct Case {
        LONG left, right, expectLeft, expectRight;
    };
    // An inverted pair moves left to just below right, so 100 and 20 become 19 and 20; a pair past
    // the edge ends as the last column, 639 and 640. Stored right can still lie below left, as 5
    // and -3 become 0 and -3, so code that reads these fields cannot rely on their order.
    const Case cases[] = {
        {10, 50, 10, 50}, {-5, 50, 0, 50}, {100, 20, 19, 20}, {700, 900, 639, 640}, {-5, -3, 0, 1}, {5, -3, 0, -3},
    };
    for (const auto& c : cases) {
        filter->SetEffectArea(c.left, c.right, 0, 10);
        EXPECT_EQ(filter->Common().left.load(), c.expectLeft) << c.left << "," << c.right;
        EXPECT_EQ(filter->Common().right.load(), c.expectRight) << c.left << "," << c.right;
    }
    // The vertical pair follows the same steps against the height.
    filter->SetEffectArea(0, 1, 470, 1000);
    EXPECT_EQ(StoredArea(), (std::vector<LONG>{0, 470, 1, 480}));

    // The property puts go through the same clamp.
    filter->SetEffectArea(100, 200, 0, 10);
    EXPECT_EQ(filter->PutLeft(-5), S_OK);
    EXPECT_EQ(filter->Common().left.load(), 0);
    EXPECT_EQ(filter->PutRight(5000), S_OK);
    EXPECT_EQ(filter->Common().right.load(), 640);
    filter->SetEffectArea(100, 200, 0, 10);
    // Putting one edge can move the other: right at 20 pulls left from 100 to 19.
    EXPECT_EQ(filter->PutRight(20), S_OK);
    EXPECT_EQ(StoredArea(), (std::vector<LONG>{19, 0, 20, 10}));
}

TEST_F(EffectFilterTest, UnconnectedAreaClampsTo1600)
{
    // 1600 is the limit for both sides before a first connection. After a disconnect the sizes
    // read 0 instead, as ConnectionClampsTheStoredArea shows.
    EXPECT_EQ(filter->FrameWidth(), 1600);
    EXPECT_EQ(filter->FrameHeight(), 1600);
    filter->PutRight(2000);
    EXPECT_EQ(filter->Common().right.load(), 1600);
}

TEST_F(EffectFilterTest, ConnectionClampsTheStoredArea)
{
    Area(400, 0, 640, 480);
    ASSERT_EQ(Connect(MakeRgb24(320, 240)), S_OK);
    EXPECT_EQ(StoredArea(), (std::vector<LONG>{319, 0, 320, 240}));
    filter->GetPin(0)->Disconnect();
    EXPECT_EQ(filter->FrameWidth(), 0);
    EXPECT_EQ(filter->FrameHeight(), 0);

    // A left equal to the width is kept, unlike the 400 above, which became 319. Right drops from
    // 400 to 320, so the stored area is empty.
    Area(320, 10, 400, 20);
    ASSERT_EQ(Connect(MakeRgb24(320, 240)), S_OK);
    EXPECT_EQ(StoredArea(), (std::vector<LONG>{320, 10, 320, 20}));
}

TEST_F(EffectFilterTest, FlagsReadBackAsVariantBools)
{
    VARIANT_BOOL v = 0;
    // The 2 is stored as 1, and the getter turns that into VARIANT_TRUE, which is -1, so the
    // stored flag and the returned one are not interchangeable.
    filter->PutEnabled(2);
    EXPECT_EQ(filter->Common().enabled.load(), 1);
    filter->GetEnabled(&v);
    EXPECT_EQ(v, VARIANT_TRUE);
    filter->PutEnabled(0);
    filter->GetEnabled(&v);
    EXPECT_EQ(v, VARIANT_FALSE);
    filter->Common().effectAreaEnabled = -4;  // a negative stored flag reads as false
    filter->GetEffectAreaEnabled(&v);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(filter->GetEnabled(nullptr), E_POINTER);
    EXPECT_EQ(filter->GetLeft(nullptr), E_POINTER);
}

TEST_F(EffectFilterTest, InputTypesAccepted)
{
    CMediaType vih2(MakeRgb24(8, 8));
    vih2.SetFormatType(&FORMAT_VideoInfo2);
    CMediaType color8 = MakeGray8(8, 8, 256, 0);
    Palette(color8)[3] = RGBQUAD{1, 2, 3, 0};
    EXPECT_EQ(filter->CheckInputType(&vih2), E_INVALIDARG);
    EXPECT_EQ(filter->CheckInputType(&color8), VFW_E_TYPE_NOT_ACCEPTED);
    const CMediaType rgb32 = MakeVideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
    EXPECT_EQ(filter->CheckInputType(&rgb32), VFW_E_TYPE_NOT_ACCEPTED);
    const CMediaType topDown = MakeRgb24(7, -5);
    EXPECT_EQ(filter->CheckInputType(&topDown), S_OK);
    // A refused type leaves the pin unconnected and the geometry unchanged.
    EXPECT_NE(Connect(color8), S_OK);
    EXPECT_FALSE(filter->InputConnected());
    EXPECT_EQ(filter->FrameWidth(), 1600);
}

TEST_F(EffectFilterTest, OutputTypeRules)
{
    const CMediaType in = MakeRgb24(320, 240);
    ASSERT_EQ(Connect(in), S_OK);
    CMediaType offered;
    EXPECT_EQ(filter->GetMediaType(-1, &offered), E_INVALIDARG);
    EXPECT_EQ(filter->GetMediaType(1, &offered), VFW_S_NO_MORE_ITEMS);
    ASSERT_EQ(filter->GetMediaType(0, &offered), S_OK);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(offered.pbFormat);
    EXPECT_EQ(vih->rcSource.right, 0);
    EXPECT_EQ(vih->rcTarget.bottom, 0);
    EXPECT_TRUE(offered.bFixedSizeSamples);
    EXPECT_EQ(offered.lSampleSize, 320u * 3 * 240);
    EXPECT_EQ(std::memcmp(&vih->bmiHeader, in.pbFormat + 48, 40), 0);

    CMediaType variable = in;
    Header(variable)->biSizeImage = 0;
    filter->GetPin(0)->Disconnect();
    ASSERT_EQ(Connect(variable), S_OK);
    ASSERT_EQ(filter->GetMediaType(0, &offered), S_OK);
    EXPECT_FALSE(offered.bFixedSizeSamples);

    const CMediaType rgb32 = MakeVideoType(MEDIASUBTYPE_RGB32, 320, 240, 32);
    EXPECT_EQ(filter->CheckTransform(&variable, &rgb32), E_FAIL);
    const CMediaType wider = MakeRgb24(640, 240);
    EXPECT_EQ(filter->CheckTransform(&variable, &wider), E_INVALIDARG);
    EXPECT_EQ(filter->CheckTransform(&variable, &variable), S_OK);
    CMediaType shortOut = variable;
    // The bitmap header begins at byte 48 of a VIDEOINFOHEADER and is 40 bytes long, so the block
    // needs 88 and a stated length of 80 cuts into it.
    shortOut.cbFormat = 80;
    EXPECT_EQ(filter->CheckTransform(&variable, &shortOut), E_INVALIDARG);
    // A new input size is admitted while the output is unconnected.
    const CMediaType newSize = MakeRgb24(160, 120);
    EXPECT_EQ(filter->CheckTransform(&newSize, &variable), S_OK);

    // The output pin offers nothing and refuses everything before the input connects.
    filter->GetPin(0)->Disconnect();
    CBasePin* out = filter->GetPin(1);
    EXPECT_EQ(out->GetMediaType(0, &offered), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(out->CheckMediaType(&in), E_INVALIDARG);
    EXPECT_EQ(out->CheckConnect(&upstream), E_UNEXPECTED);
}

namespace {
// Keeps what the filter asked for and grants it less shortBy bytes. The test holds it on the
// stack, so the reference counts are constants and nothing is deleted on release.
class CRecordingAllocator final : public IMemAllocator {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override
    {
        asked = *request;
        *actual = *request;
        actual->cbBuffer -= shortBy;
        return S_OK;
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT Commit() override { return E_NOTIMPL; }
    HRESULT Decommit() override { return E_NOTIMPL; }
    HRESULT GetBuffer(IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override { return E_NOTIMPL; }
    HRESULT ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

    ALLOCATOR_PROPERTIES asked{};
    LONG shortBy = 0;
};
}  // namespace

TEST_F(EffectFilterTest, BufferSizeIsOneFrame)
{
    CRecordingAllocator alloc;
    // The requested count of 4 and size of 1 are replaced by one buffer of one frame, while
    // alignment and prefix pass through. 7 pixels are 21 bytes, padded to 24, and 5 rows make 120.
    ALLOCATOR_PROPERTIES req{4, 1, 16, 8};
    EXPECT_EQ(filter->DecideBufferSize(&alloc, &req), E_UNEXPECTED);
    ASSERT_EQ(Connect(MakeRgb24(7, -5)), S_OK);
    ASSERT_EQ(filter->DecideBufferSize(&alloc, &req), S_OK);
    EXPECT_EQ(alloc.asked.cBuffers, 1);
    EXPECT_EQ(alloc.asked.cbBuffer, 24 * 5);
    EXPECT_EQ(alloc.asked.cbAlign, 16);
    EXPECT_EQ(alloc.asked.cbPrefix, 8);
    // The allocator now grants 119 bytes, one less than a frame, and the filter has to turn that
    // down.
    alloc.shortBy = 1;
    EXPECT_EQ(filter->DecideBufferSize(&alloc, &req), E_FAIL);
}

TEST_F(EffectFilterTest, IdentityAndPages)
{
    BSTR name = nullptr;
    ASSERT_EQ(filter->GetDisplayName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "Test Effect");
    SysFreeString(name);
    CAUUID pages{};
    ASSERT_EQ(filter->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);
    EXPECT_EQ(pages.pElems[1], CLSID_QMVLensAbout);
    CoTaskMemFree(pages.pElems);

    void* p = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IQMAVBase, &p), S_OK);
    static_cast<IQMAVBase*>(p)->Release();
    ASSERT_EQ(filter->QueryInterface(IID_IBaseFilter, &p), S_OK);
    static_cast<IBaseFilter*>(p)->Release();
    EXPECT_EQ(filter->GetPin(2), nullptr);
}

TEST(IsGrayPalette, NeedsAllEntriesEqual)
{
    CMediaType gray = MakeGray8(2, 2, 256, 0);
    EXPECT_TRUE(CQEFXCommon::IsGrayPalette(&gray));
    Palette(gray)[255].rgbRed = 1;
    EXPECT_FALSE(CQEFXCommon::IsGrayPalette(&gray));
    // A palette of 16 entries is refused here although HasGrayPalette accepts a 16-entry ramp, so
    // the two checks are not interchangeable.
    CMediaType shortPalette = MakeGray8(2, 2, 16, 16);
    EXPECT_FALSE(CQEFXCommon::IsGrayPalette(&shortPalette));
    EXPECT_FALSE(CQEFXCommon::IsGrayPalette(nullptr));
}
