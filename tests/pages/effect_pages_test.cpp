// The seven effect pages driven as a user drives them, in the property frame
// over real filters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "effects/Aging.h"
#include "effects/BumpMap.h"
#include "effects/Dizzy.h"
#include "effects/GlassTile.h"
#include "effects/Lens.h"
#include "effects/Maze.h"
#include "effects/Rain.h"
#include "effects/effect_fixtures.h"
#include "pages/AgingProps.h"
#include "pages/BumpMapProps.h"
#include "pages/DizzyProps.h"
#include "pages/GlassTileProps.h"
#include "pages/LensProps.h"
#include "pages/MazeProps.h"
#include "pages/RainProps.h"
#include "platform/media/propframe.h"
#include "platform/win32/colorchooser.h"
#include "platform/win32/input.h"
#include "resources/dialogs.h"

namespace {

// Serves as the frame's page factory, replacing class registration with a table search. The page
// is created without an outer object, and the query for IPropertyPage provides the reference that
// the caller then owns. A failed creation returns the constructor's HRESULT, and a CLSID outside
// the table gives REGDB_E_CLASSNOTREG.
HRESULT MakePage(REFCLSID clsid, IPropertyPage** out)
{
    struct Entry {
        const CLSID* clsid;
        CUnknown* (*create)(IUnknown*, HRESULT*);
    };
    static const Entry kPages[] = {
        {&CLSID_QMVAgingPropertyPage, CQAgingProps::CreateInstance},
        {&CLSID_QMVBumpMapPropertyPage, CQBumpMapProps::CreateInstance},
        {&CLSID_QMVDizzyPropertyPage, CQDizzyProps::CreateInstance},
        {&CLSID_QMVGlassTilePropertyPage, CQGlassTileProps::CreateInstance},
        {&CLSID_QMVLensPropertyPage, CQLensProps::CreateInstance},
        {&CLSID_QMVMazePropertyPage, CQMazeProps::CreateInstance},
        {&CLSID_QMVRainPropertyPage, CQRainProps::CreateInstance},
    };
    for (const Entry& e : kPages) {
        if (*e.clsid != clsid) continue;
        HRESULT hr = S_OK;
        CUnknown* page = e.create(nullptr, &hr);
        if (!page) return hr;
        return page->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(out));
    }
    return REGDB_E_CLASSNOTREG;
}

// The colour dialog as the tests' user answers it.
struct ColorUser {
    // By default the user cancels; a test has to set confirm before choose and defineCustom have
    // an effect.
    bool confirm = false;
    COLORREF choose = 0;
    std::map<size_t, COLORREF> defineCustom;  // custom colours the user sets
    std::vector<ColorChooserRequest> seen;
};

// Shared setup for the page tests: it routes page creation to MakePage and the colour dialog to
// colorUser, then owns the filters and the one open frame. A test makes a filter, sets its
// properties, calls Open and works the controls by their ids.
class EffectPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFactory = SetPropertyPageFactory(MakePage);
        oldColorSink = SetColorChooserSink([this](ColorChooserRequest& r, COLORREF* chosen) {
            // Recorded before the custom colours are changed, so seen shows the table as the page
            // supplied it, and cancelled dialogs are recorded too.
            colorUser.seen.push_back(r);
            if (!colorUser.confirm) return false;
            for (auto [i, c] : colorUser.defineCustom) r.customColors[i] = c;
            *chosen = colorUser.choose;
            return true;
        });
    }
    void TearDown() override
    {
        // The frame goes first because its page still holds the filter and may write reverted
        // values to it while closing. The filters are released only after that, once their inputs
        // are disconnected from the upstream pin, which is a member and outlives this function.
        frame.reset();
        SetColorChooserSink(std::move(oldColorSink));
        SetPropertyPageFactory(oldFactory);
        for (CQEFXCommon* f : filters) {
            if (f->InputConnected()) f->GetPin(0)->Disconnect();
            f->Release();
        }
    }
    template <class F>
    F* Make()
    {
        // The filter is reference counted, so the AddRef here takes the fixture's own reference
        // and TearDown gives it back with Release. Tests use the returned pointer without
        // releasing it, and it stays valid until the test ends, even after the page closes.
        HRESULT hr = S_OK;
        F* f = new CQEffectFilter<F>(nullptr, &hr);
        f->AddRef();
        filters.push_back(f);
        return f;
    }
    // The fixture has a single upstream pin, so a test that wants another frame size disconnects
    // the filter's input before calling this again.
    void Connect(CQEFXCommon* f, LONG w, LONG h) { ASSERT_EQ(ConnectRgb24(f, upstream, w, h), S_OK); }
    // Stores a setting as a settings load does, past the put's clamp.
    static void LoadStored(IQWSerializable* f, const char* key, LONG value)
    {
        // All settings are saved first and only one is replaced, so the load leaves the others as
        // they were. This is how a test stores a value too large for the frame, such as an offset
        // of 500 on a picture 320 wide.
        std::map<std::string, LONG> values;
        ASSERT_EQ(SaveSettings(f, values), S_OK);
        values[key] = value;
        ASSERT_EQ(LoadSettings(f, values), S_OK);
    }
    void Open(CQEFXCommon* f, const CLSID& page)
    {
        // Closes any earlier frame before the new one is created, so a pending revert of the old
        // page cannot land after the new page has read its values.
        frame.reset();
        IUnknown* object = f->GetInner();
        ASSERT_EQ(CPropertyFrame::Create(nullptr, "Page", 1, &object, 1, &page, &frame), S_OK);
        ASSERT_EQ(frame->PageCount(), 1u);
    }
    // Looks the control up in the current page on each call; a handle from an earlier frame is not
    // valid after Open. These helpers need an open frame.
    HWND Item(int id) const { return GetDlgItem(frame->PageWindow(), id); }
    std::string Text(int id) const { return WindowText(Item(id)); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Checked(int id) const { return IsDlgButtonChecked(frame->PageWindow(), id) == BST_CHECKED; }
    LONG SliderPos(int id) const { return static_cast<LONG>(SendMessageA(Item(id), TBM_GETPOS, 0, 0)); }
    std::pair<LONG, LONG> SliderRange(int id) const
    {
        return {static_cast<LONG>(SendMessageA(Item(id), TBM_GETRANGEMIN, 0, 0)),
                static_cast<LONG>(SendMessageA(Item(id), TBM_GETRANGEMAX, 0, 0))};
    }
    // Clicks the frame's own button instead of calling the page, so the test fails if the click is
    // not accepted.
    void Apply() { ASSERT_TRUE(input::Click(GetDlgItem(frame->Window(), IDC_FRAME_APPLY))); }

    CUpstreamPin upstream;
    std::vector<CQEFXCommon*> filters;
    std::unique_ptr<CPropertyFrame> frame;
    PropertyPageFactory oldFactory;
    ColorChooserSink oldColorSink;
    ColorUser colorUser;
};

// Lets a property be read inside an expectation; the value type is deduced from the getter. The
// HRESULT is dropped, so a getter that fails without writing shows up as a zero value.
template <class F, class V>
V Get(F* f, HRESULT (F::*get)(V*))
{
    V v{};
    (f->*get)(&v);
    return v;
}

// ---- The six simple pages -----------------------------------------------------

struct SimplePage {
    const char* name;
    // A plain function pointer, so that one table can hold filters of different types; MakeAny
    // supplies a matching function for each.
    CQEFXCommon* (*make)(EffectPageTest&);
    const CLSID* page;
    const char* title;
    int enableBox;
    const char* enableHint;
    std::vector<int> controls;  // every control the Enable box governs
};

class SimplePageTest : public EffectPageTest {
public:
    template <class F>
    static CQEFXCommon* MakeAny(EffectPageTest& t)
    {
        // Make is protected, and C++ lets a derived class reach it only through its own type,
        // hence the cast. It holds because the object passed in is the running SimplePageTest
        // fixture.
        return static_cast<SimplePageTest&>(t).Make<F>();
    }
};

// Each page's own table: with Enabled set every control is enabled (the
// effect-area edits wait for their own box), with it clear all are disabled
// but the Enable box; its title and the Enable box's hint come from the
// module's resources.
TEST_F(SimplePageTest, EnableBoxGovernsEveryControlOfThePage)
{
    const SimplePage pages[] = {
        {"BumpMap", MakeAny<CQBumpMapFilter>, &CLSID_QMVBumpMapPropertyPage, "Bump Map Settings", 189,
         "Enable Bump mapping.", {190, 192, 194, 196, 198, 201, 204}},
        {"Dizzy", MakeAny<CQDizzyFilter>, &CLSID_QMVDizzyPropertyPage, "Dizzy Settings", 160, "Enable dizzy effect.",
         {161, 164}},
        {"GlassTile", MakeAny<CQGlassTileFilter>, &CLSID_QMVGlassTilePropertyPage, "Glass Tile Settings", 171,
         "Enable glass tile effect.", {167, 168, 179}},
        {"Lens", MakeAny<CQLensFilter>, &CLSID_QMVLensPropertyPage, "Lens Settings", 177, "Enable lens effect.",
         {175, 174}},
        {"Maze", MakeAny<CQMazeFilter>, &CLSID_QMVMazePropertyPage, "Maze Settings", 182, "Enable maze effect.",
         {183, 185, 186}},
        {"Rain", MakeAny<CQRainFilter>, &CLSID_QMVRainPropertyPage, "Rain Settings", 151, "Enable rain effect.",
         {152, 158}},
    };
    for (const SimplePage& p : pages) {
        SCOPED_TRACE(p.name);
        // Each round makes its own filter with its default settings; the earlier ones stay alive
        // until TearDown.
        CQEFXCommon* f = p.make(*this);
        Open(f, *p.page);
        EXPECT_EQ(frame->TabTitle(0), p.title);
        // The hint text appears when the pointer moves over the control, so the move has to come
        // before the text is read.
        input::MoveMouse(Item(p.enableBox));
        EXPECT_EQ(Text(IDC_HINT), p.enableHint);

        ASSERT_TRUE(Checked(p.enableBox));
        // The effect-area box is governed by Enable as well but is common to these pages, so it is
        // added here and not repeated in each table row.
        std::vector<int> all = p.controls;
        all.push_back(IDC_EFFECT_AREA_ENABLE);
        for (int id : all) EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_FALSE(Enabled(IDC_LEFT));

        ASSERT_TRUE(input::Click(Item(p.enableBox)));
        for (int id : all) EXPECT_FALSE(Enabled(id)) << id;
        EXPECT_TRUE(Enabled(p.enableBox));
        // Read before any Apply: the click writes to the filter at once, and Apply only settles
        // whether the change survives a cancel.
        EXPECT_EQ(f->Common().enabled.load(), 0);

        // Back on with the area switched on: the edits follow it.
        ASSERT_TRUE(input::Click(Item(p.enableBox)));
        ASSERT_TRUE(input::Click(Item(IDC_EFFECT_AREA_ENABLE)));
        for (int id : all) EXPECT_TRUE(Enabled(id)) << id;
        EXPECT_TRUE(Enabled(IDC_LEFT));
        EXPECT_TRUE(Enabled(IDC_BOTTOM_SPIN));
        frame->Cancel();
    }
}

// With no input there is no frame size to take the limits from. The limit is the size less one, as
// 320 gives 319 once connected, so 1599 corresponds to a default of 1600, used here for both axes.
TEST_F(EffectPageTest, BumpMapOffsetsUnconnectedRunOverTheDefaultFrame)
{
    auto* f = Make<CQBumpMapFilter>();
    Open(f, CLSID_QMVBumpMapPropertyPage);
    EXPECT_EQ(SliderRange(198), std::make_pair(-1599, 1599));
    EXPECT_EQ(SliderRange(201), std::make_pair(-1599, 1599));
    EXPECT_EQ(Text(206), "-1599");
    EXPECT_EQ(Text(200), "1599");
    EXPECT_EQ(Text(207), "-1599");
    EXPECT_EQ(Text(202), "1599");
    // The offset sliders move by a single step per page key, while slider 190 moves by ten.
    EXPECT_EQ(SendMessageA(Item(198), TBM_GETPAGESIZE, 0, 0), 1);
    EXPECT_EQ(SendMessageA(Item(190), TBM_GETPAGESIZE, 0, 0), 10);
}

// Opening the page pulls stored offsets into the range of the connected frame and writes them to
// the filter straight away. For 320 by 240 the limits are 319 and 239, so 500 becomes 319 and -900
// becomes -239, in the filter as well as on the slider and label.
TEST_F(EffectPageTest, BumpMapOffsetsAtConnectedFrameArePutBeforeAnyTouch)
{
    auto* f = Make<CQBumpMapFilter>();
    Connect(f, 320, 240);
    LoadStored(f, "X_Offset", 500);
    LoadStored(f, "Y_Offset", -900);
    // Guards the setup: had the load clamped the value, the checks after Open would pass without
    // the page doing anything.
    ASSERT_EQ(Get(f, &CQBumpMapFilter::get_XOffset), 500);
    Open(f, CLSID_QMVBumpMapPropertyPage);
    EXPECT_EQ(Get(f, &CQBumpMapFilter::get_XOffset), 319);
    EXPECT_EQ(Get(f, &CQBumpMapFilter::get_YOffset), -239);
    EXPECT_EQ(SliderRange(198), std::make_pair(-319, 319));
    EXPECT_EQ(SliderRange(201), std::make_pair(-239, 239));
    EXPECT_EQ(SliderPos(198), 319);
    EXPECT_EQ(Text(199), "319");
    EXPECT_EQ(Text(203), "-239");
    EXPECT_EQ(Text(206), "-319");
    EXPECT_EQ(Text(202), "239");
    // Nothing was touched: the frame offers no Apply.
    EXPECT_FALSE(frame->ApplyEnabled());

    // A value inside the range is stored unchanged, and the sign survives the trip from slider to
    // filter to label.
    ASSERT_TRUE(input::DragSlider(Item(198), -5));
    EXPECT_EQ(Get(f, &CQBumpMapFilter::get_XOffset), -5);
    EXPECT_EQ(Text(199), "-5");
}

// The offset label shows what the filter kept, not the slider's position.
TEST_F(EffectPageTest, BumpMapOffsetShowsTheValueReadBack)
{
    auto* f = Make<CQBumpMapFilter>();
    Connect(f, 320, 240);
    Open(f, CLSID_QMVBumpMapPropertyPage);
    // The input changes under the open page: the filter now clamps to 16 wide
    // while the slider keeps the range of activation.
    f->GetPin(0)->Disconnect();
    Connect(f, 16, 16);
    // Position 100 is legal on the slider, whose range is still -319 to 319, but the filter now
    // keeps at most 16 - 1 = 15. The label has to show 15, which proves that it is read back after
    // the put.
    ASSERT_TRUE(input::DragSlider(Item(198), 100));
    EXPECT_EQ(SliderPos(198), 100);
    EXPECT_EQ(Get(f, &CQBumpMapFilter::get_XOffset), 15);
    EXPECT_EQ(Text(199), "15");
    // The other sliders show their position.
    ASSERT_TRUE(input::DragSlider(Item(190), 200));
    EXPECT_EQ(Text(191), "200");
}

// Box 158 shows the opposite of RandomRain: ticking it stores VARIANT_FALSE and frees density
// slider 155, clearing it stores VARIANT_TRUE and locks the slider again.
TEST_F(EffectPageTest, RainDensityFollowsCustomRainDrops)
{
    auto* f = Make<CQRainFilter>();
    f->put_RandomRain(VARIANT_TRUE);
    Open(f, CLSID_QMVRainPropertyPage);
    EXPECT_FALSE(Checked(158));
    EXPECT_FALSE(Enabled(155));
    ASSERT_TRUE(input::Click(Item(158)));
    EXPECT_TRUE(Checked(158));
    EXPECT_TRUE(Enabled(155));
    EXPECT_EQ(Get(f, &CQRainFilter::get_RandomRain), VARIANT_FALSE);
    ASSERT_TRUE(input::DragSlider(Item(155), 42));
    EXPECT_EQ(Get(f, &CQRainFilter::get_Density), 42);
    ASSERT_TRUE(input::Click(Item(158)));
    EXPECT_FALSE(Enabled(155));
    EXPECT_EQ(Get(f, &CQRainFilter::get_RandomRain), VARIANT_TRUE);

    // With Enabled clear neither the box nor the slider can be reached,
    // whatever RandomRain says.
    for (VARIANT_BOOL random : {VARIANT_TRUE, VARIANT_FALSE}) {
        frame.reset();  // its revert would undo the puts below
        f->put_Enabled(VARIANT_FALSE);
        f->put_RandomRain(random);
        Open(f, CLSID_QMVRainPropertyPage);
        // The box still shows the stored choice while disabled, so only enabling depends on
        // Enabled, not the tick.
        EXPECT_EQ(Checked(158), random == VARIANT_FALSE);
        EXPECT_FALSE(Enabled(155));
        EXPECT_FALSE(Enabled(158));
    }
}

TEST_F(EffectPageTest, MazeDistortedBreakPutsItsValueEvenWhenHeld)
{
    auto* f = Make<CQMazeFilter>();
    f->put_CenterBreak(VARIANT_FALSE);
    Open(f, CLSID_QMVMazePropertyPage);
    EXPECT_TRUE(Checked(186));
    EXPECT_FALSE(Checked(185));
    // Behind the page's back the filter changes; the page still shows
    // Distorted, and clicking it puts VARIANT_FALSE again.
    f->put_CenterBreak(VARIANT_TRUE);
    ASSERT_TRUE(input::Click(Item(186)));
    EXPECT_EQ(Get(f, &CQMazeFilter::get_CenterBreak), VARIANT_FALSE);
    // The click counts as a change even though the page already showed this choice, so Apply
    // becomes available. A page that skipped the put when its own record looked the same would
    // leave the filter at VARIANT_TRUE.
    EXPECT_TRUE(frame->ApplyEnabled());
    // The two choices exclude each other: picking 185 stores VARIANT_TRUE and clears 186.
    ASSERT_TRUE(input::Click(Item(185)));
    EXPECT_EQ(Get(f, &CQMazeFilter::get_CenterBreak), VARIANT_TRUE);
    EXPECT_FALSE(Checked(186));
}

// One Page Down takes the zoom from 250 to 350, and the slider, its label and the filter have to
// agree. The key goes to the focused control, so focus is set first.
TEST_F(EffectPageTest, DizzyPageDownMovesZoomBy100)
{
    auto* f = Make<CQDizzyFilter>();
    f->put_ZoomLevel(250);
    Open(f, CLSID_QMVDizzyPropertyPage);
    SetFocus(Item(161));
    ASSERT_TRUE(input::PressKey(Item(161), VK_NEXT));
    EXPECT_EQ(SliderPos(161), 350);
    EXPECT_EQ(Text(162), "350");
    EXPECT_EQ(Get(f, &CQDizzyFilter::get_ZoomLevel), 350);
    // Cancel writes back what the page found.
    frame->Cancel();
    frame.reset();
    EXPECT_EQ(Get(f, &CQDizzyFilter::get_ZoomLevel), 250);
}

// Glass Tile's sliders are bound across the record's order: width shows
// TileWidth, height TileHeight, and apply then cancel keeps both.
TEST_F(EffectPageTest, GlassTileSlidersKeepTheirProperties)
{
    auto* f = Make<CQGlassTileFilter>();
    f->put_TileWidth(7);
    f->put_TileHeight(30);
    Open(f, CLSID_QMVGlassTilePropertyPage);
    EXPECT_EQ(SliderPos(167), 7);
    EXPECT_EQ(SliderPos(168), 30);
    // Two different values are used so that swapped bindings would show. Apply makes 9 and 12 the
    // values that a later cancel returns to; without it the cancel would bring back 7 and 30.
    ASSERT_TRUE(input::DragSlider(Item(167), 9));
    ASSERT_TRUE(input::DragSlider(Item(168), 12));
    Apply();
    frame->Cancel();
    frame.reset();
    EXPECT_EQ(Get(f, &CQGlassTileFilter::get_TileWidth), 9);
    EXPECT_EQ(Get(f, &CQGlassTileFilter::get_TileHeight), 12);
}

// Stands in front of a Glass Tile filter and records the order in which the
// page gets and puts the tile sizes.
class CRecordingGlassTile final : public IQMVGlassTile {
public:
    explicit CRecordingGlassTile(CQGlassTileFilter* filter) : m_filter(filter) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Only the Glass Tile interface is answered by the recorder. Other interfaces come from
        // the filter's inner unknown, and calls through those are not seen here.
        if (riid != IID_IQMVGlassTile) return m_filter->GetInner()->QueryInterface(riid, ppv);
        *ppv = static_cast<IQMVGlassTile*>(this);
        return S_OK;
    }
    // Fixed counts: nothing is deleted when the page releases its last reference.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // The IDispatch methods are refused, since the recorder serves callers that use the
    // interface's methods directly.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
// Generates a getter and a putter for one property. The name is noted before the call is
// forwarded, so the list keeps the order of the attempts whatever the filter returns. Properties
// with Logged false are forwarded silently, which keeps the expected lists down to the two tile
// sizes.
#define FORWARD(Name, Type, Logged)                                         \
    HRESULT get_##Name(Type* v) override                                    \
    {                                                                       \
        if (Logged) calls.push_back("get " #Name);                          \
        return m_filter->get_##Name(v);                                     \
    }                                                                       \
    HRESULT put_##Name(Type v) override                                     \
    {                                                                       \
        if (Logged) calls.push_back("put " #Name);                          \
        return m_filter->put_##Name(v);                                     \
    }
    FORWARD(Enabled, VARIANT_BOOL, false)
    FORWARD(Left, LONG, false)
    FORWARD(Top, LONG, false)
    FORWARD(Right, LONG, false)
    FORWARD(Bottom, LONG, false)
    FORWARD(EffectAreaEnabled, VARIANT_BOOL, false)
    FORWARD(TileWidth, LONG, true)
    FORWARD(TileHeight, LONG, true)
    FORWARD(Refraction, LONG, false)
#undef FORWARD
    std::vector<std::string> calls;

private:
    // Not owned; the fixture holds the reference that keeps the filter alive.
    CQGlassTileFilter* m_filter;
};

// Reads and reverts take TileWidth first; apply writes TileHeight first.
TEST_F(EffectPageTest, GlassTileReadApplyAndRevertOrders)
{
    auto* f = Make<CQGlassTileFilter>();
    CRecordingGlassTile recorder(f);
    IUnknown* object = &recorder;
    // Open is not used here because it would pass the filter's own unknown and bypass the
    // recorder.
    ASSERT_EQ(CPropertyFrame::Create(nullptr, "Page", 1, &object, 1, &CLSID_QMVGlassTilePropertyPage, &frame), S_OK);
    // Connection, then activation.
    using Calls = std::vector<std::string>;
    EXPECT_EQ(recorder.calls, (Calls{"get TileWidth", "get TileHeight", "get TileWidth", "get TileHeight"}));

    // Clearing the list drops the reads made on opening. The drag changes another control, yet
    // Apply puts both tile sizes: the page writes its whole record, not just the changed value.
    recorder.calls.clear();
    ASSERT_TRUE(input::DragSlider(Item(179), 5));
    Apply();
    EXPECT_EQ(recorder.calls, (Calls{"put TileHeight", "put TileWidth"}));

    recorder.calls.clear();
    // A fresh change after Apply gives the cancel something to undo; the revert also writes the
    // full record, but with TileWidth ahead of TileHeight.
    ASSERT_TRUE(input::DragSlider(Item(179), 6));
    frame->Cancel();
    frame.reset();
    EXPECT_EQ(recorder.calls, (Calls{"put TileWidth", "put TileHeight"}));
}

// ---- Aging ------------------------------------------------------------------

TEST_F(EffectPageTest, AgingEnablingCascade)
{
    // The starting state stacks the conditions for the dust controls: the page is off, dust is
    // random and its colour type is not custom. Each later click lifts one of them, so each column
    // of the table differs from the one before by a single cause.
    auto* f = Make<CQAgingFilter>();
    f->put_Enabled(VARIANT_FALSE);
    f->put_EnableScratches(VARIANT_TRUE);
    f->put_EnableMovieColors(VARIANT_TRUE);
    f->put_EnableDust(VARIANT_TRUE);
    f->put_RandomDust(VARIANT_TRUE);
    f->put_RandomDustDensity(VARIANT_FALSE);
    f->put_DustColorType(NOISE_ORIGINAL);
    f->put_EnablePits(VARIANT_FALSE);
    Open(f, CLSID_QMVAgingPropertyPage);

    // The controls and their state after each step: 0 disabled, 1 enabled.
    enum Step { kOpened, kEnabled, kRandomDustCleared, kCustomDust, kOldColorCleared, kSteps };
    struct Row {
        int id;
        int state[kSteps];
    };
    // Reading one row: control 143 is {0, 0, 0, 1, 1}, so it stays off when the page is enabled
    // and when random dust is cleared, and comes on only when the custom colour type is chosen.
    // Control 110 is the Enable box and stays on throughout.
    const Row rows[] = {
        {111, {0, 1, 1, 1, 1}},  // effect area
        {134, {0, 1, 1, 1, 1}},  // Enable old color
        {114, {0, 1, 1, 1, 0}},  {118, {0, 1, 1, 1, 0}},  // movie colour buttons
        {133, {0, 1, 1, 1, 1}},  {122, {0, 1, 1, 1, 1}}, {127, {0, 1, 1, 1, 1}},  // scratches
        {132, {0, 1, 1, 1, 1}},  // Enable dust
        {129, {0, 1, 1, 1, 1}},  // Random dust
        {131, {0, 0, 1, 1, 1}},  {130, {0, 0, 1, 1, 1}}, {123, {0, 0, 1, 1, 1}},
        {140, {0, 0, 1, 1, 1}},  {142, {0, 0, 1, 1, 1}},
        {143, {0, 0, 0, 1, 1}},  // Set color ... (dust)
        {139, {0, 1, 1, 1, 1}},  // Enable pits, off: its group stays disabled
        {135, {0, 0, 0, 0, 0}},  {137, {0, 0, 0, 0, 0}}, {136, {0, 0, 0, 0, 0}}, {124, {0, 0, 0, 0, 0}},
        {144, {0, 0, 0, 0, 0}},  {147, {0, 0, 0, 0, 0}},
        {110, {1, 1, 1, 1, 1}},
    };
    auto check = [&](Step step) {
        // Control and step are printed because the loop covers many pairs and a bare mismatch
        // would not say which one failed.
        for (const Row& r : rows) EXPECT_EQ(Enabled(r.id), r.state[step] == 1) << "control " << r.id << " step " << step;
    };
    check(kOpened);
    ASSERT_TRUE(input::Click(Item(110)));
    check(kEnabled);
    ASSERT_TRUE(input::Click(Item(129)));
    EXPECT_EQ(Get(f, &CQAgingFilter::get_RandomDust), VARIANT_FALSE);
    check(kRandomDustCleared);
    // Button 142 selects the custom dust colour type, the last condition that the colour button
    // 143 waits for.
    ASSERT_TRUE(input::Click(Item(142)));
    EXPECT_EQ(Get(f, &CQAgingFilter::get_DustColorType), NOISE_CUSTOM);
    check(kCustomDust);
    ASSERT_TRUE(input::Click(Item(134)));
    // Only the movie colours changed.
    EXPECT_EQ(Get(f, &CQAgingFilter::get_EnableMovieColors), VARIANT_FALSE);
    EXPECT_EQ(Get(f, &CQAgingFilter::get_EnableDust), VARIANT_TRUE);
    check(kOldColorCleared);

    // Random density keeps the density slider off while the rest stay.
    ASSERT_TRUE(input::Click(Item(131)));
    // The density slider depends on one more condition than its neighbours, so it goes off alone
    // while 130 stays on.
    EXPECT_FALSE(Enabled(123));
    EXPECT_TRUE(Enabled(130));
    // A movie colour button stores its value and changes no enabling.
    ASSERT_TRUE(input::Click(Item(134)));
    // The old-colour box was ticked again just before, because its buttons are disabled and cannot
    // be clicked while it is clear.
    ASSERT_TRUE(input::Click(Item(118)));
    EXPECT_EQ(Get(f, &CQAgingFilter::get_MovieColors), COLOR_LUMINANCE);
    EXPECT_TRUE(Checked(118));
    EXPECT_FALSE(Checked(114));
}

// Unlike the Bump Map offsets, a scratch height beyond the frame is limited only in the page's
// copy. The page shows 240 for the stored 500, and the filter keeps 500 until something is
// applied.
TEST_F(EffectPageTest, AgingScratchHeightLimitedInTheWorkingRecordOnly)
{
    auto* f = Make<CQAgingFilter>();
    Connect(f, 320, 240);
    LoadStored(f, "Scratch_height", 500);
    ASSERT_EQ(Get(f, &CQAgingFilter::get_ScratchHeight), 500);
    Open(f, CLSID_QMVAgingPropertyPage);
    EXPECT_EQ(SliderPos(127), 240);
    EXPECT_EQ(SliderRange(127), std::make_pair(1, 240));
    EXPECT_EQ(Text(128), "240");
    EXPECT_EQ(Text(150), "240");
    EXPECT_EQ(Get(f, &CQAgingFilter::get_ScratchHeight), 500);

    // Closing untouched keeps 500; another change applied writes 240.
    frame->Cancel();
    EXPECT_EQ(Get(f, &CQAgingFilter::get_ScratchHeight), 500);
    Open(f, CLSID_QMVAgingPropertyPage);
    // Any change will do: Apply then writes the page's whole record, and the limited height of 240
    // goes to the filter with it.
    ASSERT_TRUE(input::Click(Item(134)));
    Apply();
    EXPECT_EQ(Get(f, &CQAgingFilter::get_ScratchHeight), 240);
}

class AgingColorTest : public EffectPageTest {
protected:
    // Opens a page on which both colour buttons can be used: each group is on, not random and set
    // to a custom colour. The dust colour is set to a known value, while the pits colour keeps its
    // default. Each call makes a new filter and replaces the open frame.
    CQAgingFilter* OpenWithCustomColors()
    {
        auto* f = Make<CQAgingFilter>();
        f->put_DustColor(0x00102030);
        f->put_DustColorType(NOISE_CUSTOM);
        f->put_PitsColorType(NOISE_CUSTOM);
        f->put_EnableDust(VARIANT_TRUE);
        f->put_RandomDust(VARIANT_FALSE);
        f->put_EnablePits(VARIANT_TRUE);
        f->put_RandomPits(VARIANT_FALSE);
        Open(f, CLSID_QMVAgingPropertyPage);
        EXPECT_TRUE(Enabled(143));
        return f;
    }
    // Asks the page for the swatch's colour as a static control does when it paints: it sends
    // WM_CTLCOLORSTATIC with a device context and reads the colour of the returned brush. The
    // brush stays the page's property and is not deleted; only the device context is released.
    // CLR_INVALID remains if the brush cannot be read.
    COLORREF SwatchColor(int id)
    {
        HDC dc = GetDC(Item(id));
        auto brush = reinterpret_cast<HBRUSH>(SendMessageA(frame->PageWindow(), WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Item(id))));
        COLORREF color = CLR_INVALID;
        EXPECT_TRUE(GetBrushColor(brush, &color));
        EXPECT_EQ(GetBkMode(dc), OPAQUE);
        ReleaseDC(Item(id), dc);
        return color;
    }
};

TEST_F(AgingColorTest, CancellingTheColourDialogChangesNothing)
{
    auto* f = OpenWithCustomColors();
    // Taken after opening, so that any repaint caused by the opening itself is not counted; an
    // unchanged number then means that the cancelled dialog did not invalidate the swatch.
    const ULONG paints = InvalidationCount(Item(148));
    ASSERT_TRUE(input::Click(Item(143)));
    ASSERT_EQ(colorUser.seen.size(), 1u);
    // The dialog has to open on the filter's current dust colour and belong to the page window.
    EXPECT_EQ(colorUser.seen[0].initial, 0x00102030u);
    EXPECT_EQ(colorUser.seen[0].flags, CC_RGBINIT | CC_FULLOPEN);
    EXPECT_EQ(colorUser.seen[0].owner, frame->PageWindow());
    EXPECT_EQ(InvalidationCount(Item(148)), paints);
    EXPECT_EQ(Get(f, &CQAgingFilter::get_DustColor), 0x00102030);
    EXPECT_FALSE(frame->ApplyEnabled());
    EXPECT_EQ(SwatchColor(148), 0x00102030u);
}

TEST_F(AgingColorTest, ChosenColourReachesFilterAndSwatch)
{
    // Counted before the page exists, so the swatch brushes it creates show up as an increase and
    // their release as a return to this number.
    const size_t brushesBefore = LiveSolidBrushes();
    auto* f = OpenWithCustomColors();
    // The pits colour was left at its default, so it is read here and not written as a constant;
    // the revert at the end is compared with it.
    const LONG original = Get(f, &CQAgingFilter::get_PitsColor);
    colorUser.confirm = true;
    // A COLORREF keeps red in the lowest byte, so this is pure red.
    colorUser.choose = 0x000000FF;
    ASSERT_TRUE(input::Click(Item(147)));
    EXPECT_EQ(Get(f, &CQAgingFilter::get_PitsColor), 0x000000FF);
    EXPECT_GT(InvalidationCount(Item(149)), 0u);
    EXPECT_TRUE(frame->ApplyEnabled());
    EXPECT_EQ(SwatchColor(149), 0x000000FFu);
    // The dust swatch keeps its own colour, which shows that the two buttons do not share a brush
    // or a record field.
    EXPECT_EQ(SwatchColor(148), 0x00102030u);
    EXPECT_GT(LiveSolidBrushes(), brushesBefore);
    // Deactivation gives the swatch brushes back.
    frame->Cancel();
    // Checked while the frame object still exists: the brushes go when the page is deactivated,
    // not when the frame is destroyed.
    EXPECT_EQ(LiveSolidBrushes(), brushesBefore);
    frame.reset();
    EXPECT_EQ(Get(f, &CQAgingFilter::get_PitsColor), original);
}

// The custom colour table outlives the page. The first page defines entry 5 and is then cancelled,
// which takes back the filter's dust colour but not the table, so a second page on a new filter
// still offers the colour.
TEST_F(AgingColorTest, CustomColoursAreSharedByLaterPages)
{
    OpenWithCustomColors();
    colorUser.confirm = true;
    colorUser.choose = 0x00445566;
    colorUser.defineCustom = {{5, 0x00ABCDEF}};
    ASSERT_TRUE(input::Click(Item(143)));
    frame->Cancel();

    // The second user only looks: cancelling keeps this round from altering the tables, and
    // clearing seen makes the indices below count from the new page.
    colorUser.confirm = false;
    colorUser.seen.clear();
    OpenWithCustomColors();
    ASSERT_TRUE(input::Click(Item(143)));
    ASSERT_TRUE(input::Click(Item(147)));
    // Entry 0 comes from the dust button 143 and entry 1 from the pits button 147, in the order of
    // the clicks.
    ASSERT_EQ(colorUser.seen.size(), 2u);
    EXPECT_EQ(colorUser.seen[0].customColors[5], 0x00ABCDEFu);
    // Pits keep a table of their own.
    EXPECT_NE(colorUser.seen[1].customColors[5], 0x00ABCDEFu);
    // The same table is reached through the class without a page object, which confirms that it is
    // shared and not kept by one page.
    EXPECT_EQ(CQAgingProps::DustCustomColors()[5], 0x00ABCDEFu);
}

}  // namespace
