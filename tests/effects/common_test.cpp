// The common interface over real effect filters: interface map, settings in
// the registry, memory blocks and files, and the pin queries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect_fixtures.h"
#include "effect_list.h"
#include "frame/IQMMCommon.h"
#include "platform/media/control.h"
#include "tests/platform/temp_dir.h"

namespace {
// A new filter held through its common interface; the last Release destroys it.
IQMMCommon* CreateCommon(const EffectClass& effect)
{
    HRESULT hr = S_OK;
    CUnknown* made = effect.create(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    void* common = nullptr;
    // The query takes the reference that the caller ends up owning, so no AddRef follows. A
    // factory that returns null or lacks the interface gives nullptr, which the tests check before
    // they use the result.
    if (!made || made->NonDelegatingQueryInterface(IID_IQMMCommon, &common) != S_OK) return nullptr;
    return static_cast<IQMMCommon*>(common);
}

// A cast across the object from the interface to its implementation. It adds no reference, so the
// pointer is good only while the caller's reference to common lasts.
CQEFXCommon* FilterOf(IQMMCommon* common) { return dynamic_cast<CQEFXCommon*>(common); }

// Takes ownership of the string and frees it after the copy, so the caller must not use or free it
// again.
std::string Text(BSTR s)
{
    std::string text = BstrToUtf8(s);
    SysFreeString(s);
    return text;
}

// Used as Bstr(x).Get() inside a call: the temporary lives until the full expression ends, so the
// pointer must not be kept beyond that.
BStr Bstr(const std::string& text) { return BStr::Attach(BstrFromUtf8(text)); }

// A graph that answers the builder and its media control with a fixed state,
// counting references to show that the state query gives back all it takes.
class CStateGraph final : public IFilterGraph, public IMediaControl {
public:
    explicit CStateGraph(bool withControl) : m_withControl(withControl) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // The class has an IUnknown under each of its two bases, so a direct cast would be
        // ambiguous. IUnknown is answered through IFilterGraph.
        if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
            *ppv = static_cast<IFilterGraph*>(this);
        else if (riid == IID_IMediaControl && m_withControl)
            *ppv = static_cast<IMediaControl*>(this);
        // A refused query leaves a null pointer and an unchanged count, so refs counts only
        // pointers really handed out.
        if (!*ppv) return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    // Never deletes: the graph is a local of the test. The count starts at 0 rather than 1, so 0
    // again means that every reference taken was given back.
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Run() override { return E_NOTIMPL; }
    HRESULT Pause() override { return E_NOTIMPL; }
    HRESULT Stop() override { return E_NOTIMPL; }
    // Paused differs from the State_Stopped that a filter outside any graph reports, so a test can
    // tell that the answer came from here.
    HRESULT GetState(LONG timeout, OAFilterState* state) override
    {
        timeoutAsked = timeout;
        *state = State_Paused;
        return S_OK;
    }
    HRESULT RenderFile(BSTR) override { return E_NOTIMPL; }
    HRESULT AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT StopWhenReady() override { return E_NOTIMPL; }

    int refs = 0;
    // Stays 0 unless GetState is called, which also shows when the control was never reached.
    LONG timeoutAsked = 0;

private:
    bool m_withControl;
};

class CommonTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (common) common->Release();
    }
    // The second cast is unchecked. It holds because common is made from kEffectClasses[4], the
    // lens entry; another index there would break it.
    CQLensFilter* Lens() { return static_cast<CQLensFilter*>(FilterOf(common)); }
    // Lens keys in serializer order.
    std::vector<LONG> LensValues()
    {
        CQLensFilter* lens = Lens();
        const CommonParams& c = lens->Common();
        VARIANT_BOOL keep = 0;
        LONG refraction = 0;
        lens->get_KeepOriginalSurroundings(&keep);
        lens->get_Refraction(&refraction);
        // VARIANT_TRUE is -1, so the flag is folded to 1 to match the stored form.
        return {c.enabled, c.effectAreaEnabled, keep ? 1 : 0, c.left, c.top, c.right, c.bottom, refraction};
    }

    // A hand-made binary form of kLensValues, loaded through LoadFromMemory.
    HRESULT LoadLensBlock()
    {
        // LoadFromMemory is given no length, so the block must hold every key: 8 values of 4
        // bytes, 32 in all.
        std::vector<char> block(kLensValues.size() * sizeof(LONG));
        std::memcpy(block.data(), kLensValues.data(), block.size());
        return common->LoadFromMemory(block.data());
    }
    // Every value differs from the lens default (1, 0, 1, 0, 0, 1, 1, 20), so a key that a loader
    // skips shows up in the comparison.
    const std::vector<LONG> kLensValues{0, 1, 0, 5, 6, 70, 80, 33};

    // Made anew for each test. A failure in CreateCommon does not stop the test, so each one
    // asserts a non-null pointer first.
    IQMMCommon* common = CreateCommon(kEffectClasses[4]);
    TempDir dir;
};

TEST(CommonInterfaceMap, EveryFilterAnswersBothCommonInterfacesAndKeepsItsSettingsInTheRegistry)
{
    for (const EffectClass& effect : kEffectClasses) {
        SCOPED_TRACE(effect.desc->name);
        IQMMCommon* common = CreateCommon(effect);
        ASSERT_NE(common, nullptr);
        void* first = nullptr;
        void* dispatch = nullptr;
        void* own = nullptr;
        ASSERT_EQ(common->QueryInterface(IID_IQMMCommon1, &first), S_OK);
        ASSERT_EQ(common->QueryInterface(IID_IDispatch, &dispatch), S_OK);
        ASSERT_EQ(common->QueryInterface(effect.desc->Iid(), &own), S_OK);
        EXPECT_EQ(first, static_cast<IQMMCommon1*>(common));
        // IQMMCommon is an IDispatch too, so the object has more than one to offer. The query must
        // pick the one of the effect's own interface, not the common one.
        EXPECT_EQ(dispatch, own);
        EXPECT_NE(dispatch, static_cast<IDispatch*>(common));
        // One Release for each of the three queries above; the reference in common keeps the
        // filter alive.
        static_cast<IUnknown*>(first)->Release();
        static_cast<IDispatch*>(dispatch)->Release();
        static_cast<IDispatch*>(own)->Release();

        BSTR key = nullptr;
        ASSERT_EQ(static_cast<CQDAVCmnImp*>(common)->GetRegistryKey(&key), S_OK);
        const std::string path = Text(key);
        EXPECT_EQ(path, effect.desc->settingsKey);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(path.rfind("SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos\\", 0), 0u) << path;

        CQEFXCommon* filter = FilterOf(common);
        filter->PutEnabled(VARIANT_FALSE);
        // Right and bottom are set before left and top, so the rectangle is never inverted on the
        // way: with the lens default right edge of 1, a left of 3 set first would lie beyond it.
        filter->PutEffectAreaEnabled(VARIANT_TRUE);
        filter->PutRight(10);
        filter->PutLeft(3);
        filter->PutBottom(12);
        filter->PutTop(4);
        common->Release();  // destruction writes the settings

        // Only the stored settings link this object to the released one, so the values below must
        // have been written and read back.
        common = CreateCommon(effect);
        ASSERT_NE(common, nullptr);
        const CommonParams& c = FilterOf(common)->Common();
        EXPECT_EQ(c.enabled, 0);
        EXPECT_EQ(c.effectAreaEnabled, 1);
        EXPECT_EQ(c.left, 3);
        EXPECT_EQ(c.top, 4);
        EXPECT_EQ(c.right, 10);
        EXPECT_EQ(c.bottom, 12);
        common->Release();
    }
}

TEST_F(CommonTest, WriteToMemoryGivesTheSizeFirstThenTheBinaryForm)
{
    ASSERT_NE(common, nullptr);
    Lens()->put_Refraction(55);
    Lens()->PutRight(9);
    // A negative left edge is stored as 0, as the fourth value of the expected block shows.
    Lens()->PutLeft(-2);

    // Starts at a value no size can have, so the 32 below must have been written by the call.
    LONG size = -7;
    EXPECT_EQ(common->WriteToMemory(nullptr, &size), S_OK);
    EXPECT_EQ(size, 32);  // 8 keys of 4 bytes
    EXPECT_EQ(common->WriteToMemory(nullptr, nullptr), E_INVALIDARG);

    // Eight bytes longer than the form, with a filler that shows a write past its end.
    std::vector<char> block(40, '\x5A');
    ASSERT_EQ(common->WriteToMemory(block.data(), nullptr), S_OK);
    // Lens_Enabled, Effect_Area_Enabled, Keep_Original_Surroundings, Left, Top,
    // Right, Bottom, Refraction: each little-endian.
    const unsigned char expected[32] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 55, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block.data(), expected, 32), 0);
    EXPECT_EQ(block[32], '\x5A');  // nothing past the form
}

TEST_F(CommonTest, LoadFromMemoryReadsAHandMadeBlock)
{
    ASSERT_NE(common, nullptr);
    ASSERT_EQ(LoadLensBlock(), S_OK);
    EXPECT_EQ(LensValues(), kLensValues);
    EXPECT_EQ(common->LoadFromMemory(nullptr), E_POINTER);
}

TEST_F(CommonTest, ImportSettingsReadsTheFilterSectionOfAnIniFile)
{
    ASSERT_NE(common, nullptr);
    const std::string file = dir.File("settings.ini");
    // The other filter's section comes first with its own Left, so a reader that ignored section
    // names could pick up 99 instead of 5.
    WriteText(file,
              "[QUIL Video EFX Aging Filter]\r\nLeft=99\r\n"
              "[QUIL Video EFX Lens Filter]\r\nLens_Enabled=0\r\nEffect_Area_Enabled=1\r\n"
              "Keep_Original_Surroundings=0\r\nLeft=5\r\nTop=6\r\nRight=70\r\nBottom=80\r\nRefraction=33\r\n");
    ASSERT_EQ(common->ImportSettings(Bstr(file).Get()), S_OK);
    EXPECT_EQ(LensValues(), kLensValues);

    EXPECT_TRUE(FAILED(common->ImportSettings(Bstr(dir.File("missing.ini")).Get())));
}

TEST_F(CommonTest, PinQueries)
{
    ASSERT_NE(common, nullptr);
    LONG value = 7;
    VARIANT_BOOL connected = 5;
    // Before any pin query the pins do not exist.
    EXPECT_EQ(common->get_IsQUILInputPinConnected(0, &connected), S_FALSE);
    // With S_FALSE the output is left as it was.
    EXPECT_EQ(connected, 5);
    EXPECT_EQ(common->get_InWidth(0, &value), S_OK);
    // An unconnected pin is no error for the format queries: they succeed and give -1.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(common->get_InWidth(1, &value), E_INVALIDARG);
    EXPECT_EQ(common->get_InWidth(0, nullptr), E_POINTER);
    EXPECT_EQ(common->get_InputPinName(0, nullptr), E_POINTER);
    EXPECT_EQ(common->get_IsQUILOutputPinConnected(0, nullptr), E_POINTER);

    BSTR name = nullptr;
    ASSERT_EQ(common->get_InputPinName(0, &name), S_OK);
    EXPECT_EQ(Text(name), "XForm In");
    ASSERT_EQ(common->get_OutputPinName(0, &name), S_OK);
    EXPECT_EQ(Text(name), "XForm Out");
    EXPECT_EQ(common->get_OutputPinName(1, &name), E_INVALIDARG);

    CUpstreamPin upstream;
    // A negative height means top-down rows, and get_InHeight below must keep the sign. Only the
    // input is connected, so the output queries still give -1.
    ASSERT_EQ(ConnectRgb24(Lens(), upstream, 320, -240), S_OK);
    ASSERT_EQ(common->get_IsQUILInputPinConnected(0, &connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE);
    ASSERT_EQ(common->get_IsQUILOutputPinConnected(0, &connected), S_OK);
    EXPECT_EQ(connected, VARIANT_FALSE);
    struct Query {
        HRESULT (IQMMCommon::*get)(LONG, LONG*);
        LONG expected;
    };
    const Query queries[] = {
        {&IQMMCommon::get_InWidth, 320},  {&IQMMCommon::get_InHeight, -240}, {&IQMMCommon::get_InBits, 24},
        {&IQMMCommon::get_OutWidth, -1},  {&IQMMCommon::get_OutHeight, -1},  {&IQMMCommon::get_OutBits, -1},
    };
    for (const Query& q : queries) {
        // Reset each time, so a getter that writes nothing cannot pass on the previous answer, as
        // with the three -1 results in a row.
        value = 7;
        EXPECT_EQ((common->*q.get)(0, &value), S_OK);
        EXPECT_EQ(value, q.expected);
    }
    // The upstream pin is a local and goes away before TearDown releases the filter, so the
    // connection must end here.
    Lens()->GetPin(0)->Disconnect();
}

TEST_F(CommonTest, FixedAnswers)
{
    ASSERT_NE(common, nullptr);
    BSTR name = nullptr;
    ASSERT_EQ(common->get_FilterName(&name), S_OK);
    EXPECT_EQ(Text(name), "QUIL Video EFX Lens Filter");
    LONG value = 7;
    EXPECT_EQ(common->get_FilterState(&value), S_OK);
    EXPECT_EQ(value, State_Stopped);
    EXPECT_EQ(common->get_FilterState(nullptr), E_POINTER);
    EXPECT_EQ(common->get_InputPinsCount(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(common->get_OutputPinsCount(nullptr), E_POINTER);
    EXPECT_EQ(common->get_OutputPinStreamType(0, &value), S_OK);
    EXPECT_EQ(value, 1);
    // Reset to show that the unimplemented getters leave the output alone.
    value = 7;
    EXPECT_EQ(common->get_InChannels(0, &value), E_NOTIMPL);
    EXPECT_EQ(common->get_InputAspectRatioY(0, &value), E_NOTIMPL);
    EXPECT_EQ(value, 7);
}
TEST_F(CommonTest, FilterStateAsksTheGraphsMediaControl)
{
    ASSERT_NE(common, nullptr);
    for (bool withControl : {true, false}) {
        SCOPED_TRACE(withControl);
        CStateGraph graph(withControl);
        // The platform base only records the graph; the filter's own join also
        // wants the graph's reconnection interface, which this one lacks.
        ASSERT_EQ(Lens()->CBaseFilter::JoinFilterGraph(&graph, u"lens"), S_OK);
        LONG state = 7;
        EXPECT_EQ(common->get_FilterState(&state), S_OK);
        // Without a media control the call still succeeds, and the state carries the error code of
        // the graph's refused query.
        EXPECT_EQ(state, withControl ? LONG{State_Paused} : LONG{E_NOINTERFACE});
        EXPECT_EQ(graph.timeoutAsked, withControl ? 1000 : 0);
        EXPECT_EQ(graph.refs, 0);
        // The graph dies at the end of this pass while the filter lives on, so the filter must
        // drop its pointer first.
        ASSERT_EQ(Lens()->CBaseFilter::JoinFilterGraph(nullptr, nullptr), S_OK);
    }
}
TEST_F(CommonTest, ExportSettingsWritesXmlWhateverTheNameAndImportSettingsReadsItBack)
{
    ASSERT_NE(common, nullptr);
    ASSERT_EQ(LoadLensBlock(), S_OK);
    const std::string file = dir.File("exported.ini");
    ASSERT_EQ(common->ExportSettings(Bstr(file).Get()), S_OK);

    const std::string text = ReadText(file);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
    EXPECT_NE(text.find("title=\"QUIL Video EFX Lens Filter\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Refraction>33</Refraction>"), std::string::npos) << text;
    EXPECT_EQ(text.find("[QUIL"), std::string::npos) << text;

    // Made while the first filter is still alive. Settings are stored on destruction, so the new
    // one does not see the loaded values and starts from the defaults.
    IQMMCommon* other = CreateCommon(kEffectClasses[4]);
    ASSERT_NE(other, nullptr);
    // LensValues and TearDown work on common, so the new filter takes that place and other now
    // holds the exporting one.
    std::swap(common, other);
    EXPECT_EQ(LensValues(), (std::vector<LONG>{1, 0, 1, 0, 0, 1, 1, 20}));
    ASSERT_EQ(common->ImportSettings(Bstr(file).Get()), S_OK);
    EXPECT_EQ(LensValues(), kLensValues);
    // Releases the exporting filter; TearDown releases the importing one.
    other->Release();
}
}  // namespace
