// The window layer's presenter interface: what a presenter hears as windows
// come and go and as the user's input, fed through the input driver, changes
// the controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"
#include "platform/win32/input.h"
#include "platform/win32/presenter.h"

namespace {

// The order matters: the printing operator uses these values as indexes into its table of names.
enum Kind { Created, Destroyed, Moved, Shown, Hidden, Enabled, Disabled, Text, State };

// One presenter callback, reduced to what the expected lists compare.
struct Event {
    Kind kind;
    int id;  // the window's control id (0 for the dialog)
    WindowState state = WindowState::Paint;
    bool alive = true;  // the handle still answered when the event came
    // The state counts only for State events, since other kinds carry a placeholder there. alive
    // is left out, so a test that cares about it has to check it separately.
    bool operator==(const Event& o) const
    {
        return kind == o.kind && id == o.id && (kind != State || state == o.state);
    }
};

// Lets a failed comparison of event lists print readable names instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Event& e)
{
    static const char* names[] = {"Created", "Destroyed", "Moved", "Shown", "Hidden", "Enabled", "Disabled", "Text", "State"};
    os << names[e.kind] << "(" << e.id;
    if (e.kind == State) os << ", state " << static_cast<int>(e.state);
    return os << ")";
}

Event Ev(Kind kind, int id) { return Event{kind, id}; }
// For WindowStateChanged, the only callback whose state is compared; Ev serves the other kinds.
Event St(int id, WindowState state) { return Event{State, id, state}; }

// Writes down each callback in the order it arrives. The callbacks with a flag are split into two
// kinds, so a list shows the direction of the change.
class Recorder final : public WindowPresenter {
public:
    std::vector<Event> events;
    void WindowCreated(HWND h) override { Add(Created, h); }
    void WindowDestroyed(HWND h) override { Add(Destroyed, h); }
    void WindowMoved(HWND h) override { Add(Moved, h); }
    void WindowShown(HWND h, bool visible) override { Add(visible ? Shown : Hidden, h); }
    void WindowEnabled(HWND h, bool enabled) override { Add(enabled ? Enabled : Disabled, h); }
    void WindowTextChanged(HWND h) override { Add(Text, h); }
    void WindowStateChanged(HWND h, WindowState what) override
    {
        // Add stores Paint as a placeholder, which the next line replaces with the reported state.
        Add(State, h);
        events.back().state = what;
    }

private:
    // The id and the validity are asked for during the callback, because a destroyed window's
    // handle no longer answers when the test reads the list.
    void Add(Kind kind, HWND h) { events.push_back(Event{kind, GetDlgCtrlID(h), WindowState::Paint, IsWindow(h) != FALSE}); }
};

constexpr int kCheck = 10, kRadioA = 20, kRadioB = 21, kGroup = 25, kEdit = 40, kSpin = 41, kSlider = 50, kTabs = 60;

// The order carries meaning. The up-down follows the edit because UDS_AUTOBUDDY takes the
// preceding window as its buddy, and UDS_SETBUDDYINT then writes the position into that edit.
// WS_GROUP on the first radio button and on the group box after the second bounds the set in which
// checking one button clears the other.
const DialogItemTemplate kItems[] = {
    {WC_BUTTONA, kCheck, "Check", 5, 5, 40, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {WC_BUTTONA, kRadioA, "One", 5, 20, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {WC_BUTTONA, kRadioB, "Two", 5, 30, 40, 10, BS_AUTORADIOBUTTON},
    {WC_BUTTONA, kGroup, "Group", 2, 16, 60, 28, BS_GROUPBOX | WS_GROUP},
    {WC_EDITA, kEdit, "7", 5, 55, 30, 12, ES_NUMBER},
    {UPDOWN_CLASSA, kSpin, "", 35, 55, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS},
    {TRACKBAR_CLASSA, kSlider, "", 5, 70, 100, 12, TBS_HORZ | TBS_NOTICKS},
    {WC_TABCONTROLA, kTabs, "", 110, 5, 80, 60, 0},
};
const DialogTemplate kDialog{700, 200, 100, 8, "MS Sans Serif", WS_CHILD | DS_CONTROL, kItems, std::size(kItems)};
const DialogTemplate* const kDialogs[] = {&kDialog};
const ResourceModule kModule{kDialogs, 1, nullptr, 0};
// The module's address serves as its instance handle, the same one for registering the module and
// for creating the dialog from it. The cast drops const only to fit the handle type.
HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(const_cast<ResourceModule*>(&kModule)); }

// The tab control's notifications, as its parent sees them; a parent may
// refuse a change.
std::vector<UINT> g_tabCodes;
bool g_refuseTabChange = false;
// The window named by the latest WM_SETCURSOR that reached the dialog.
HWND g_underMouse = nullptr;
// Cursor messages are noted but still answered FALSE, so their default handling goes on.
INT_PTR TabWatcher(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SETCURSOR) g_underMouse = reinterpret_cast<HWND>(wParam);
    if (msg != WM_NOTIFY) return FALSE;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    g_tabCodes.push_back(header->code);
    // The TRUE returned below only says that the message was handled; the answer itself travels
    // through DWLP_MSGRESULT. For TCN_SELCHANGING a nonzero answer forbids the change, and for
    // other codes this stores 0.
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, header->code == TCN_SELCHANGING && g_refuseTabChange);
    return TRUE;
}

class Presenter : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterResourceModule(Instance(), kModule);
        g_tabCodes.clear();
        g_refuseTabChange = false;
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture and goes away with it, so it is uninstalled
        // first. The destruction below is then no longer reported to it.
        SetWindowPresenter(nullptr);
        // A test may have destroyed the dialog already, or never opened it.
        if (IsWindow(dlg)) DestroyWindow(dlg);
    }
    void Open()
    {
        dlg = CreateDialogParamA(Instance(), MAKEINTRESOURCEA(700), GetDesktopWindow(), TabWatcher, 0);
        ASSERT_NE(dlg, nullptr);
        // The template has no WS_VISIBLE, so it is this call that produces the Shown event ending
        // an opening.
        ShowWindow(dlg, SW_SHOW);
    }
    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    // What `action` makes the presenter hear.
    template <typename F>
    std::vector<Event> Heard(F action)
    {
        // Drops whatever earlier steps or set-up calls reported, so the result belongs to this
        // action alone. The list is returned as a copy and does not change with later events. With
        // no presenter installed it comes back empty.
        recorder.events.clear();
        action();
        return recorder.events;
    }
    Recorder recorder;
    HWND dlg = nullptr;
};

TEST_F(Presenter, WindowsAreAnnouncedParentsFirstAndGoChildrenFirst)
{
    // Makes sure the desktop exists before a presenter is installed.
    GetDesktopWindow();
    EXPECT_EQ(SetWindowPresenter(&recorder), nullptr);
    // The desktop exists already: it is announced on installation.
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events[0], Ev(Created, 0));
    std::vector<Event> opened = Heard([&] { Open(); });
    // At least one Created for the dialog, one for each of the eight controls, and the final
    // Shown.
    ASSERT_GE(opened.size(), std::size(kItems) + 2);
    EXPECT_EQ(opened.front(), Ev(Created, 0));
    std::vector<int> created;
    for (const Event& e : opened) {
        if (e.kind == Created) created.push_back(e.id);
    }
    EXPECT_EQ(created, (std::vector<int>{0, kCheck, kRadioA, kRadioB, kGroup, kEdit, kSpin, kSlider, kTabs}));
    // The up-down finds its buddy while it is created; the dialog shows at the end.
    EXPECT_NE(std::find(opened.begin(), opened.end(), St(kSpin, WindowState::Buddy)), opened.end());
    EXPECT_EQ(opened.back(), Ev(Shown, 0));

    // A presenter installed later hears of the dialog and its controls too.
    Recorder late;
    SetWindowPresenter(&late);
    std::vector<int> announced;
    for (const Event& e : late.events) announced.push_back(e.id);
    // The tail of nine is the dialog and its eight controls; windows that existed earlier, such as
    // the desktop, come before them. Ids are taken from every event, so an extra event among the
    // nine would break the match.
    EXPECT_EQ(std::vector<int>(announced.end() - 9, announced.end()), created);
    // late is a local object, so it must not stay installed. The recorder is needed again to hear
    // the destruction.
    SetWindowPresenter(&recorder);

    std::vector<Event> gone = Heard([&] { DestroyWindow(dlg); });
    // Exactly one event per window, nine in all: destroying a visible dialog reports no separate
    // hiding.
    ASSERT_EQ(gone.size(), std::size(kItems) + 1);
    EXPECT_EQ(gone.front(), Ev(Destroyed, kCheck));
    EXPECT_EQ(gone.back(), Ev(Destroyed, 0));
    // Each notice comes while the handle is still valid, so a presenter can still query the window
    // that is going.
    for (const Event& e : gone) EXPECT_TRUE(e.alive) << e;

    // Uninstalled, it hears nothing more.
    EXPECT_EQ(SetWindowPresenter(nullptr), &recorder);
    EXPECT_TRUE(Heard([&] { Open(); }).empty());
}

TEST_F(Presenter, TheUsersInputReachesThePresenterAsControlState)
{
    Open();
    SetWindowPresenter(&recorder);
    // Whatever these two calls report is discarded when the first case clears the record.
    SendDlgItemMessageA(dlg, kSpin, UDM_SETRANGE32, 0, 10);
    SendDlgItemMessageA(dlg, kSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    struct Case {
        const char* what;
        std::function<void()> action;
        // The exact sequence, order included; an empty list demands silence.
        std::vector<Event> heard;
    };
    // The cases run in order, each from the state the one before left. The first radio click finds
    // nothing checked and reports one button; the second also clears the other and reports both.
    // The slider is held at 3, so letting go and setting 3 again are silent, while lowering the
    // maximum to 1 pushes the position down and reports range and position. Disabling twice is
    // reported once.
    const std::vector<Case> cases = {
        {"check box click", [&] { input::Click(Item(kCheck)); }, {St(kCheck, WindowState::Check)}},
        {"radio click", [&] { input::Click(Item(kRadioB)); }, {St(kRadioB, WindowState::Check)}},
        {"the other radio", [&] { input::Click(Item(kRadioA)); },
         {St(kRadioA, WindowState::Check), St(kRadioB, WindowState::Check)}},
        {"a refused letter", [&] { input::Type(Item(kEdit), "x"); }, {}},
        {"a digit typed", [&] { input::Type(Item(kEdit), "1"); }, {Ev(Text, kEdit), St(kEdit, WindowState::Selection)}},
        {"selection", [&] { input::Select(Item(kEdit), 0, 1); }, {St(kEdit, WindowState::Selection)}},
        {"up-down arrow", [&] { input::PressArrow(Item(kSpin), false); },
         {St(kSpin, WindowState::Position), Ev(Text, kEdit), St(kEdit, WindowState::Selection)}},
        {"slider drag", [&] { input::DragSlider(Item(kSlider), 2); },
         {St(kSlider, WindowState::Position), St(kSlider, WindowState::Position)}},
        {"slider held", [&] { input::TrackSlider(Item(kSlider), 3); }, {St(kSlider, WindowState::Position)}},
        {"slider let go", [&] { input::ReleaseSlider(Item(kSlider)); }, {}},
        {"program moves the slider", [&] { SendDlgItemMessageA(dlg, kSlider, TBM_SETPOS, TRUE, 3); }, {}},
        {"range that clamps", [&] { SendDlgItemMessageA(dlg, kSlider, TBM_SETRANGEMAX, TRUE, 1); },
         {St(kSlider, WindowState::Range), St(kSlider, WindowState::Position)}},
        {"disable", [&] { EnableWindow(Item(kCheck), FALSE); }, {Ev(Disabled, kCheck)}},
        {"disable again", [&] { EnableWindow(Item(kCheck), FALSE); }, {}},
        {"enable by style", [&] { SetWindowLongPtrA(Item(kCheck), GWL_STYLE, WindowStyle(Item(kCheck)) & ~WS_DISABLED); },
         {Ev(Enabled, kCheck)}},
        {"hide", [&] { ShowWindow(Item(kEdit), SW_HIDE); }, {Ev(Hidden, kEdit)}},
        {"move", [&] { MoveWindow(Item(kEdit), 1, 2, 3, 4, TRUE); }, {Ev(Moved, kEdit)}},
        {"retext", [&] { SetWindowTextA(Item(kCheck), "Other"); }, {Ev(Text, kCheck)}},
        {"repaint", [&] { InvalidateRect(Item(kCheck), nullptr, TRUE); }, {St(kCheck, WindowState::Paint)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Heard(c.action), c.heard) << c.what;
    // "17" read past the top of the range: the arrow stops there.
    EXPECT_EQ(WindowText(Item(kEdit)), "10");
}

TEST_F(Presenter, TabControlSelectsByTheUserAndAsksItsParent)
{
    Open();
    SetWindowPresenter(&recorder);
    HWND tabs = Item(kTabs);
    std::vector<Event> filled = Heard([&] {
        for (const char* title : {"One", "Two", "Three"}) {
            TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(title), 0, 0, 0};
            SendMessageA(tabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));  // past the end: appended
        }
    });
    // The first tab becomes the current one.
    EXPECT_EQ(filled, (std::vector<Event>{St(kTabs, WindowState::Items), St(kTabs, WindowState::Selection),
                                          St(kTabs, WindowState::Items), St(kTabs, WindowState::Items)}));
    char title[8] = {};
    // The control is told of 4 bytes although the array has 8, so "Three" gets room for three
    // letters and the closing zero.
    TCITEMA item{TCIF_TEXT, 0, 0, title, 4, 0, 0};
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(title, "Thr");  // cut to the buffer
    EXPECT_FALSE(SendMessageA(tabs, TCM_GETITEMA, 3, reinterpret_cast<LPARAM>(&item)));

    // The message returns the previous selection, here the first tab.
    EXPECT_EQ(SendMessageA(tabs, TCM_SETCURSEL, 1, 0), 0);  // a program's choice notifies nobody
    EXPECT_TRUE(g_tabCodes.empty());
    // This takes the user's route: the parent is asked before the change and told after it.
    ASSERT_TRUE(input::SelectTab(tabs, 2));
    EXPECT_EQ(g_tabCodes, (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);

    g_tabCodes.clear();
    g_refuseTabChange = true;
    EXPECT_FALSE(input::SelectTab(tabs, 0));
    // Only the question is sent. After a refusal no TCN_SELCHANGE follows and the third tab stays
    // current.
    EXPECT_EQ(g_tabCodes, (std::vector<UINT>{TCN_SELCHANGING}));
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_FALSE(input::SelectTab(tabs, 3));  // no such tab

    // "Three" was current at index 2; with the first tab gone it is still current, now at index 1.
    SendMessageA(tabs, TCM_DELETEITEM, 0, 0);  // the current tab keeps its place
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    SendMessageA(tabs, TCM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), -1);
}

TEST_F(Presenter, TheCloseBoxAndTheMouseOverAGroupBox)
{
    Open();
    // Only a top-level window has a close box; by default it destroys the window.
    EXPECT_FALSE(input::Close(Item(kCheck)));
    WNDCLASSA wc{};
    // The default procedure answers WM_CLOSE by destroying the window, which is what the close box
    // relies on here.
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PresenterTestTop";
    RegisterClassA(&wc);
    // A popup without a parent is a top-level window, unlike the dialog's controls.
    HWND top = CreateWindowExA(0, "PresenterTestTop", "Top", WS_POPUP | WS_CAPTION, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(input::Close(top));
    EXPECT_FALSE(IsWindow(top));

    // A group box lets the mouse through to the dialog, as a label does.
    input::MoveMouse(Item(kGroup));
    // Both radio buttons lie inside the group box's rectangle, so a box that took the mouse itself
    // could keep it from them.
    EXPECT_EQ(g_underMouse, dlg);
    input::MoveMouse(Item(kCheck));
    EXPECT_EQ(g_underMouse, Item(kCheck));
}

}  // namespace
