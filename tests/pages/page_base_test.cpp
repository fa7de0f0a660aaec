// The page frame driven as a user drives it, on a page over a real Dizzy
// filter shown in the property frame.
#include <gtest/gtest.h>

#include <string>

#include "effects/Dizzy.h"
#include "effects/effect_fixtures.h"
#include "frame/ModuleHandle.h"
#include "page_fixtures.h"
#include "pages/About.h"
#include "pages/DizzyRecord.h"
#include "pages/PageBase.h"
#include "platform/media/propframe.h"
#include "platform/win32/input.h"
#include "resources/dialogs.h"
#include "resources/strings.h"

namespace {

// Shared by the template and the page description, which must agree for the page to find its
// dialog.
constexpr int kDialog = 9159;
constexpr int kEnable = 160, kZoom = 161, kZoomLabel = 162, kSpeedLabel = 163, kSpeed = 164;

// A page in the shape the effect pages take: Enable box, two sliders with
// their value labels, the effect-area group and the hint area.
const DialogItemTemplate kItems[] = {
    {WC_BUTTONA, kEnable, "&Enable", 5, 5, 38, 10, kCheckStyle},
    {WC_STATICA, -1, "&Zoom level", 5, 22, 40, 8, SS_LEFT},
    {TRACKBAR_CLASSA, kZoom, "", 50, 20, 144, 12, kSliderStyle},
    {WC_STATICA, kZoomLabel, "%dddd", 200, 22, 20, 8, SS_LEFT},
    {TRACKBAR_CLASSA, kSpeed, "", 50, 36, 144, 12, kSliderStyle},
    {WC_STATICA, kSpeedLabel, "%dddd", 200, 38, 20, 8, SS_LEFT},
    KALEIDOS_EFFECT_AREA_GROUP(5, 55, "E&ffect area settings"),
    KALEIDOS_HINT_AREA(5, 122, 239, 22),
};
// The size is in dialog units. The page info test below turns the width of 249 into pixels.
const DialogTemplate kTemplate{kDialog, 249, 150, 8, "MS Sans Serif", WS_CHILD | DS_CONTROL, kItems, std::size(kItems)};
const DialogTemplate* const kDialogs[] = {&kTemplate};
// A hint is stored under the number of its control, so the Enable box and its hint text share
// kEnable. String 9165 is the tab title.
const StringTableEntry kStrings[] = {{9165, "Test Settings"}, {kEnable, "Enable dizzy effect."}};
const ResourceModule kTestResources{kDialogs, 1, kStrings, std::size(kStrings)};

constexpr CheckBoxControl kChecks[] = {{kEnable, kFlagEnabled, false, true}};
// Both sliders run from 0 to 1000 and move by 100 on a page key, and each names the label that
// shows its value.
constexpr SliderControl kSliders[] = {{kZoom, 4, kZoomLabel, 0, 1000, 100}, {kSpeed, 5, kSpeedLabel, 0, 1000, 100}};
// Built on first use and kept until the program ends, so whatever a page takes from it stays valid
// for the page's whole life.
const RecordAccessors<IQMVDizzy, DizzyPageSettings>& Accessors()
{
    static const RecordAccessors<IQMVDizzy, DizzyPageSettings> accessors;
    return accessors;
}
const PageDescription kDescription{kDialog, 9165, "QUIL Video EFX Dizzy Filter", 2, 6, kChecks, {}, kSliders};

class CTestDizzyPage final : public CQEffectPage<IQMVDizzy, &IID_IQMVDizzy> {
public:
    // The page adds no behaviour of its own. Description and accessor tables are all that
    // CQEffectPage gets, so the tests exercise the shared base.
    CTestDizzyPage(IUnknown* outer, HRESULT* phr) : CQEffectPage(outer, phr, kDescription, Accessors().flags, Accessors().values) {}
};

constexpr CLSID kPageClsid{0x1234, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

HRESULT MakePage(REFCLSID clsid, IPropertyPage** out)
{
    HRESULT hr = S_OK;
    CUnknown* page = nullptr;
    // Unlike an always-About factory, this one goes by class ID, as the frame here holds two
    // different pages. An unknown ID leaves page null and gives REGDB_E_CLASSNOTREG.
    if (clsid == kPageClsid) page = new CTestDizzyPage(nullptr, &hr);
    else if (clsid == CLSID_QMVDizzyAbout) page = CAboutProperties::CreateInstance(nullptr, &hr);
    if (!page) return REGDB_E_CLASSNOTREG;
    // The page is reached through its non-delegating interface, and the query gives the caller the
    // reference it will own.
    return page->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(out));
}

// Stands in front of the filter's IQMVDizzy and records every put, so a test
// sees what the page sent whatever the filter then kept.
class CRecordingDizzy final : public IQMVDizzy {
public:
    explicit CRecordingDizzy(IUnknown* filter) : m_filter(filter)
    {
        // The query gives m_inner a counted reference, while m_filter is a plain pointer. The
        // filter must therefore outlive the recorder's use of it.
        filter->QueryInterface(IID_IQMVDizzy, reinterpret_cast<void**>(&m_inner));
    }
    ~CRecordingDizzy() { Drop(); }
    // Gives up the reference early. TearDown needs this because the recorder, a member of the
    // fixture, is destroyed only after the filter's last release. Clearing the pointer makes the
    // second call from the destructor do nothing, but no get or put may follow.
    void Drop()
    {
        if (m_inner) m_inner->Release();
        m_inner = nullptr;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Only IQMVDizzy is answered by the recorder. Other interfaces, IUnknown among them, come
        // from the real filter, so a page asking for them gets past the recorder.
        if (riid == IID_IQMVDizzy) {
            *ppv = static_cast<IQMVDizzy*>(this);
            AddRef();
            return S_OK;
        }
        return m_filter->QueryInterface(riid, ppv);
    }
    // The count is kept but never deletes anything, since the recorder is a member of the fixture.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
// Gets are passed on unchanged. Puts are noted first, in the form "Left=319", and then passed on,
// so the list shows the value the page sent even when the filter clamps or refuses it.
#define FORWARD(Name, Type)                                                        \
    HRESULT get_##Name(Type* v) override { return m_inner->get_##Name(v); }       \
    HRESULT put_##Name(Type v) override                                            \
    {                                                                              \
        puts.push_back(#Name "=" + std::to_string(v));                             \
        return m_inner->put_##Name(v);                                             \
    }
    FORWARD(Enabled, VARIANT_BOOL)
    FORWARD(Left, LONG)
    FORWARD(Top, LONG)
    FORWARD(Right, LONG)
    FORWARD(Bottom, LONG)
    FORWARD(EffectAreaEnabled, VARIANT_BOOL)
    FORWARD(ZoomLevel, LONG)
    FORWARD(RotationSpeed, LONG)
#undef FORWARD
    std::vector<std::string> puts;

private:
    IUnknown* m_filter;
    IQMVDizzy* m_inner = nullptr;
    ULONG m_refs = 1;
};

// Runs the test page and the About page over a Dizzy filter, with the recorder between page and
// filter. Tests set up the filter first and then call Open, because the controls are filled on
// activation.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKaleidosResources();
        RegisterResourceModule(ThisModule(), kTestResources);
        oldFactory = SetPropertyPageFactory(MakePage);
        filter->AddRef();
    }
    void TearDown() override
    {
        // The order matters: the frame lets go of its pages and the recorder, the recorder drops
        // its reference, the input pin is disconnected, and only then does the fixture release the
        // filter.
        frame.reset();
        recorder.Drop();
        SetPropertyPageFactory(oldFactory);
        if (filter->InputConnected()) filter->GetPin(0)->Disconnect();
        filter->Release();
    }
    // Hands the recorder, not the filter, to the frame. It may be called again after a
    // frame.reset(). A failed ASSERT leaves only this helper, so the calling test would still go
    // on.
    void Open()
    {
        IUnknown* object = &recorder;
        const CLSID pages[] = {kPageClsid, CLSID_QMVDizzyAbout};
        ASSERT_EQ(CPropertyFrame::Create(nullptr, "Dizzy", 1, &object, 2, pages, &frame), S_OK);
        ASSERT_EQ(frame->PageCount(), 2u);
    }
    void Connect(LONG w, LONG h) { ASSERT_EQ(ConnectRgb24(filter, upstream, w, h), S_OK); }
    HWND Item(int id) const { return GetDlgItem(frame->PageWindow(), id); }
    std::string Text(int id) const { return WindowText(Item(id)); }
    LONG Get(HRESULT (IQMVDizzy::*get)(LONG*))
    {
        // Starts at -99, a value the tests never expect, so a getter that writes nothing is
        // noticed.
        LONG v = -99;
        (static_cast<IQMVDizzy*>(filter)->*get)(&v);
        return v;
    }
    std::pair<INT, INT> SpinRange(int id)
    {
        INT lo = -1, hi = -1;
        SendMessageA(Item(id), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
        return {lo, hi};
    }
    // Sets rectangles the filter's own puts would not keep, such as Left beyond Right, which the
    // page must then sort out.
    void SetArea(LONG l, LONG t, LONG r, LONG b)
    {
        // The filter clamps its own puts; these go straight to its fields.
        filter->Common().left = l;
        filter->Common().top = t;
        filter->Common().right = r;
        filter->Common().bottom = b;
    }

    // The order of these members counts: hr is passed to the filter's constructor, and the
    // recorder is built from the filter.
    HRESULT hr = S_OK;
    CQDizzyFilter* filter = new CQEffectFilter<CQDizzyFilter>(nullptr, &hr);
    CUpstreamPin upstream;
    CRecordingDizzy recorder{filter->GetInner()};
    std::unique_ptr<CPropertyFrame> frame;
    PropertyPageFactory oldFactory;
};

TEST_F(PageTest, ActivationShowsTheFilterAndFillsTheControls)
{
    filter->put_ZoomLevel(250);
    Open();
    EXPECT_EQ(frame->TabTitle(0), "Test Settings");
    EXPECT_EQ(frame->TabTitle(1), "About");
    EXPECT_EQ(Text(kZoomLabel), "250");  // the placeholder is replaced
    EXPECT_EQ(SendMessageA(Item(kZoom), TBM_GETPOS, 0, 0), 250);
    EXPECT_EQ(SendMessageA(Item(kZoom), TBM_GETRANGEMAX, 0, 0), 1000);
    EXPECT_EQ(IsDlgButtonChecked(frame->PageWindow(), kEnable), BST_CHECKED);
    // Filling the controls also changes them, but that must not count as an edit by the user.
    EXPECT_FALSE(frame->ApplyEnabled());
    // The area switch is off by default: its edits wait for it.
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_EFFECT_AREA_ENABLE)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_LEFT)));
    ASSERT_TRUE(input::Click(Item(IDC_EFFECT_AREA_ENABLE)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_LEFT)));
    VARIANT_BOOL area = 0;
    filter->get_EffectAreaEnabled(&area);
    // The click reaches the filter at once, without waiting for Apply. Apply only settles what
    // Cancel will go back to.
    EXPECT_EQ(area, VARIANT_TRUE);
    EXPECT_TRUE(frame->ApplyEnabled());

    // Clearing Enable disables every bound control but the box itself.
    ASSERT_TRUE(input::Click(Item(kEnable)));
    for (int id : {IDC_EFFECT_AREA_ENABLE, kZoom, kSpeed, IDC_LEFT, IDC_BOTTOM_SPIN}) EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(Item(kEnable)));
    // A label is not a bound control, so it stays enabled while its slider does not.
    EXPECT_TRUE(IsWindowEnabled(Item(kZoomLabel)));
}

TEST_F(PageTest, UnconnectedRectangleAndUpDownRanges)
{
    SetArea(0, 0, 1, 1);
    Open();
    EXPECT_EQ(Text(IDC_LEFT), "0");
    EXPECT_EQ(Text(IDC_TOP), "0");
    EXPECT_EQ(Text(IDC_RIGHT), "1");
    EXPECT_EQ(Text(IDC_BOTTOM), "1");
    // Without a connection there is no picture size, and the upper limit is 1600. The lower end is
    // 0 on activation, though after an edit it becomes Left + 1.
    EXPECT_EQ(SpinRange(IDC_RIGHT_SPIN), std::make_pair(0, 1600));
    EXPECT_EQ(SpinRange(IDC_BOTTOM_SPIN), std::make_pair(0, 1600));
    // Left may go up to Right - 1, which is 0 here.
    EXPECT_EQ(SpinRange(IDC_LEFT_SPIN), std::make_pair(0, 0));
}

TEST_F(PageTest, ConnectedActivationClampsAndPutsBeforeAnyTouch)
{
    Connect(320, 240);
    // Left lies beyond the 320-pixel width and Right lies to the left of it. Top and Bottom are
    // already in range.
    SetArea(500, 0, 1, 10);
    Open();
    // Left is clamped to 320 - 1 = 319, and Right then has to be at least 319 + 1 = 320. All four
    // values are put in this order, even the two that did not change.
    const std::vector<std::string> expected = {"Left=319", "Top=0", "Right=320", "Bottom=10"};
    EXPECT_EQ(recorder.puts, expected);
    EXPECT_EQ(Text(IDC_LEFT), "319");
    EXPECT_EQ(Text(IDC_RIGHT), "320");
    // Right runs from Left + 1 to the width, so only 320 remains. Bottom runs from Top + 1 = 1 to
    // the height of 240.
    EXPECT_EQ(SpinRange(IDC_RIGHT_SPIN), std::make_pair(320, 320));
    EXPECT_EQ(SpinRange(IDC_BOTTOM_SPIN), std::make_pair(1, 240));
}

class AreaEdits : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The switch has to be on before Open, or the rectangle's edits would be disabled and take
        // no input.
        filter->put_EffectAreaEnabled(VARIANT_TRUE);
        SetArea(10, 20, 50, 60);
        Open();
    }
};

TEST_F(AreaEdits, LeftReachingRightIsRefused)
{
    // The text is typed one character at a time and each one is checked by itself, so the outcome
    // depends on the values in between.
    ASSERT_TRUE(input::ReplaceText(Item(IDC_LEFT), "50"));
    // "5" is taken on the way, "50" would reach Right and is refused.
    EXPECT_EQ(Text(IDC_LEFT), "5");
    EXPECT_EQ(Get(&IQMVDizzy::get_Left), 5);
    DWORD start = 9, end = 9;
    SendMessageA(Item(IDC_LEFT), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The caret is put back behind the remaining "5", so typing goes on where the user was.
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 1u);
    // The accepted "5" is a change of its own, even though the next digit was refused.
    EXPECT_TRUE(frame->ApplyEnabled());
}

TEST_F(AreaEdits, RightZeroWithLeftTenShowsOneAndZero)
{
    // Right cannot be 0, so it is raised to 1. Left was 10 and must stay below Right, so it is
    // pulled down to 0 and both edits and the filter are updated.
    ASSERT_TRUE(input::ReplaceText(Item(IDC_RIGHT), "0"));
    EXPECT_EQ(Text(IDC_RIGHT), "1");
    EXPECT_EQ(Text(IDC_LEFT), "0");
    EXPECT_EQ(Get(&IQMVDizzy::get_Right), 1);
    EXPECT_EQ(Get(&IQMVDizzy::get_Left), 0);
    EXPECT_EQ(SpinRange(IDC_LEFT_SPIN), std::make_pair(0, 0));
    // After an edit the lower end follows Left: 0 + 1 = 1.
    EXPECT_EQ(SpinRange(IDC_RIGHT_SPIN), std::make_pair(1, 1600));
}

TEST_F(AreaEdits, ClearingLeftPutsZeroAndShowsIt)
{
    // An empty edit counts as 0 and is filled in at once, with the caret behind the digit.
    ASSERT_TRUE(input::Clear(Item(IDC_LEFT)));
    EXPECT_EQ(Get(&IQMVDizzy::get_Left), 0);
    EXPECT_EQ(Text(IDC_LEFT), "0");
    DWORD start = 9, end = 9;
    SendMessageA(Item(IDC_LEFT), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 1u);
}

TEST_F(AreaEdits, UpDownArrowsWorkThroughTheBuddyEdit)
{
    // One step up takes Bottom from 60 to 61. The next check uses the arrow key in the edit
    // itself, which takes Top from 20 to 19.
    ASSERT_TRUE(input::PressArrow(Item(IDC_BOTTOM_SPIN), true));
    EXPECT_EQ(Get(&IQMVDizzy::get_Bottom), 61);
    ASSERT_TRUE(input::PressKey(Item(IDC_TOP), VK_DOWN));
    EXPECT_EQ(Get(&IQMVDizzy::get_Top), 19);
    EXPECT_EQ(Text(IDC_TOP), "19");
}

TEST_F(PageTest, CancelRevertsAMovedSliderAndApplyKeepsIt)
{
    filter->put_ZoomLevel(250);
    Open();
    ASSERT_TRUE(input::DragSlider(Item(kZoom), 260));
    EXPECT_EQ(Get(&IQMVDizzy::get_ZoomLevel), 260);  // live while dragging
    EXPECT_EQ(Text(kZoomLabel), "260");
    // The page key adds the slider's page step: 260 + 100 = 360.
    ASSERT_TRUE(input::PressKey(Item(kZoom), VK_NEXT));
    EXPECT_EQ(Get(&IQMVDizzy::get_ZoomLevel), 360);
    ASSERT_TRUE(input::Click(GetDlgItem(frame->Window(), IDCANCEL)));
    EXPECT_TRUE(frame->Closed());
    // Cancel goes back to the value found when the page opened, not to the one before the last
    // move.
    EXPECT_EQ(Get(&IQMVDizzy::get_ZoomLevel), 250);

    frame.reset();
    Open();
    input::DragSlider(Item(kZoom), 300);
    // Apply makes 300 the new value to go back to, so the Cancel below leaves it alone.
    ASSERT_TRUE(input::Click(GetDlgItem(frame->Window(), IDC_FRAME_APPLY)));
    EXPECT_FALSE(frame->ApplyEnabled());
    input::Click(GetDlgItem(frame->Window(), IDCANCEL));
    EXPECT_EQ(Get(&IQMVDizzy::get_ZoomLevel), 300);
}

TEST_F(PageTest, TabsReactivateWithTheWorkingValues)
{
    filter->put_ZoomLevel(250);
    Open();
    input::DragSlider(Item(kZoom), 270);
    ASSERT_EQ(frame->SelectTab(1), S_OK);
    ASSERT_EQ(frame->SelectTab(0), S_OK);
    // The page reads the filter again when it comes back, and the filter already holds the live
    // value of 270.
    EXPECT_EQ(Text(kZoomLabel), "270");
    frame->Cancel();
    // Changing tabs is not an Apply. The value to return to must survive leaving and re-entering
    // the page, or Cancel would stop at 270.
    EXPECT_EQ(Get(&IQMVDizzy::get_ZoomLevel), 250);
}

TEST_F(PageTest, TheTabControlAndTheCloseBoxActAsTheFrame)
{
    filter->put_ZoomLevel(250);
    Open();
    HWND tabs = GetDlgItem(frame->Window(), IDC_FRAME_TABS);
    ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    char title[32] = {};
    TCITEMA item{TCIF_TEXT, 0, 0, title, sizeof title, 0, 0};
    SendMessageA(tabs, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(title, "About");

    input::DragSlider(Item(kZoom), 270);
    ASSERT_TRUE(input::SelectTab(tabs, 1));
    EXPECT_EQ(frame->ActiveTab(), 1u);
    // PageWindow is the window of the active tab, and the About page has no zoom slider.
    EXPECT_EQ(GetDlgItem(frame->PageWindow(), kZoom), nullptr);
    ASSERT_EQ(frame->SelectTab(0), S_OK);  // the program's choice shows on the tabs
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Text(kZoomLabel), "270");

    // The close box counts as Cancel, so the dragged slider is taken back.
    ASSERT_TRUE(input::Close(frame->Window()));
    EXPECT_TRUE(frame->Closed());
    EXPECT_EQ(Get(&IQMVDizzy::get_ZoomLevel), 250);
}

TEST_F(PageTest, HintAreaFollowsTheMouse)
{
    Open();
    input::MoveMouse(Item(kEnable));
    EXPECT_EQ(Text(IDC_HINT), "Enable dizzy effect.");
    input::MoveMouse(Item(IDC_RIGHT_SPIN));
    EXPECT_EQ(Text(IDC_HINT), "Right value of the effect rectangle.");
    input::MoveMouse(Item(IDC_LEFT));  // the Left edit has no hint
    EXPECT_EQ(Text(IDC_HINT), "");
    // Puts a hint back first, so the empty text after moving to the label shows that the move
    // cleared it.
    input::MoveMouse(Item(kEnable));
    input::MoveMouse(Item(kZoomLabel));  // a label: the page itself is under the mouse
    EXPECT_EQ(Text(IDC_HINT), "");

    HDC dc = GetDC(Item(IDC_HINT));
    // The hint is a static control, so its colours come from the page's answer to this message.
    // The returned brush fills the background, and transparent text lets it show through.
    auto brush = SendMessageA(frame->PageWindow(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(Item(IDC_HINT)));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(GetTextColor(dc), 0x00E60000u);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    ReleaseDC(nullptr, dc);
}

TEST_F(PageTest, PageInfoNamesTheHelpFileAndF1ReachesTheLauncher)
{
    Open();
    PROPPAGEINFO info{};
    ASSERT_EQ(frame->Page(0)->GetPageInfo(&info), S_OK);
    EXPECT_EQ(Utf16ToUtf8(info.pszHelpFile), "QUILVideoEFXDizzyFilter.htm");
    // This 8-point font has a base width of 6, so 249 * 6 / 4 = 373, rounded down.
    EXPECT_EQ(info.size.cx, 249 * 6 / 4);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);

    // No help path: the launcher says nothing itself, the page says it.
    input::PressF1(Item(kZoom));
    ASSERT_EQ(TestSinks().boxes.size(), 1u);
    EXPECT_EQ(TestSinks().boxes[0].text, "Can't find help file.");
    EXPECT_EQ(TestSinks().boxes[0].caption, "QUIL Video EFX Dizzy Filter");
    EXPECT_FALSE(TestSinks().boxes[0].owned);
    // The frame's own buttons reach the help hook on the frame window.
    input::PressF1(GetDlgItem(frame->Window(), IDOK));
    EXPECT_EQ(TestSinks().boxes.size(), 2u);
    // The Help button shows only what the launcher shows: here nothing.
    input::Click(GetDlgItem(frame->Window(), IDHELP));
    EXPECT_EQ(TestSinks().boxes.size(), 2u);
}

TEST_F(PageTest, WithoutTheInterfacesNothingIsHeld)
{
    // Used without a frame, so the test calls SetObjects itself and holds the page by its own
    // reference.
    CTestDizzyPage* page = new CTestDizzyPage(nullptr, &hr);
    page->NonDelegatingAddRef();
    CUpstreamPin notAFilter;
    IUnknown* object = &notAFilter;
    // A pin does not answer IQMVDizzy, so the page refuses it. Passing no object at all is
    // reported differently, as E_UNEXPECTED.
    EXPECT_EQ(page->SetObjects(1, &object), E_NOINTERFACE);
    EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED);
    page->NonDelegatingRelease();
}

}  // namespace
