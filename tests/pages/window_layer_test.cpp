// The window layer as the pages meet it: a dialog from a template, driven by
// the input driver, reports what real controls report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/shell.h"

namespace {

struct Seen {
    UINT msg;
    WORD code;
    int id;
    std::string text;  // the control's text when the message arrived
};
// RecordingProc is a plain function without state of its own, so its record is global. SetUp
// empties it once the dialog is shown, which keeps creation traffic out of the counts below.
std::vector<Seen> g_seen;

INT_PTR RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND || msg == WM_HSCROLL || msg == WM_VSCROLL) {
        auto control = reinterpret_cast<HWND>(lParam);
        // WM_COMMAND carries its notification code in the high word of wParam, while the scroll
        // messages carry theirs in the low word.
        WORD code = msg == WM_COMMAND ? HIWORD(wParam) : LOWORD(wParam);
        g_seen.push_back({msg, code, GetDlgCtrlID(control), WindowText(control)});
        return TRUE;
    }
    if (msg == WM_HELP) {
        g_seen.push_back({msg, 0, reinterpret_cast<HELPINFO*>(lParam)->iCtrlId, ""});
        // TRUE marks the help request as handled, which ends its way up the parents.
        return TRUE;
    }
    return FALSE;
}

// Positions and sizes are in dialog units. WS_GROUP on 20 and 30 splits the radio buttons into
// {20, 21} and {30}. The up-down has to follow the edit directly, because UDS_AUTOBUDDY picks the
// control before it as the buddy.
const DialogItemTemplate kItems[] = {
    {WC_BUTTONA, 10, "Check", 5, 5, 40, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {WC_BUTTONA, 20, "One", 5, 20, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {WC_BUTTONA, 21, "Two", 5, 30, 40, 10, BS_AUTORADIOBUTTON},
    {WC_BUTTONA, 30, "Alone", 5, 40, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {WC_EDITA, 40, "7", 5, 55, 30, 12, ES_NUMBER},
    {UPDOWN_CLASSA, 41, "", 35, 55, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS},
    {TRACKBAR_CLASSA, 50, "", 5, 70, 100, 12, TBS_HORZ | TBS_NOTICKS},
    {WC_STATICA, -1, "Label", 5, 85, 40, 8, SS_LEFT},
};
// The font sets the base units, 6 by 13 pixels here, so changing it or its size breaks the pixel
// values expected in the first test.
const DialogTemplate kDialog{900, 200, 100, 8, "MS Sans Serif", WS_CHILD | DS_CONTROL, kItems, std::size(kItems)};
const DialogTemplate* const kDialogs[] = {&kDialog};
const ResourceModule kModule{kDialogs, 1, nullptr, 0};
// The module's address doubles as the instance handle. Registration and dialog creation must use
// the same value for template 900 to be found.
HINSTANCE TestInstance() { return reinterpret_cast<HINSTANCE>(const_cast<ResourceModule*>(&kModule)); }

class WindowLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterResourceModule(TestInstance(), kModule);
        parent = GetDesktopWindow();
        dlg = CreateDialogParamA(TestInstance(), MAKEINTRESOURCEA(900), parent, RecordingProc, 0);
        ASSERT_NE(dlg, nullptr);
        ShowWindow(dlg, SW_SHOW);
        g_seen.clear();
    }
    void TearDown() override { DestroyWindow(dlg); }
    HWND Item(int id) { return GetDlgItem(dlg, id); }
    HWND parent = nullptr;
    HWND dlg = nullptr;
};

TEST_F(WindowLayer, TemplateInDialogUnitsBecomesPixels)
{
    RECT r{};
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.right - r.left, 300);  // 200 units at 6 px per 4 units
    // 100 * 13 / 8 is 162.5, and the half pixel is cut.
    EXPECT_EQ(r.bottom - r.top, 162);  // 100 units at 13 px per 8 units
    GetWindowRect(Item(40), &r);
    // The edit sits at unit (5, 55): 5 * 6 / 4 = 7.5 becomes 7 and 55 * 13 / 8 = 89.375 becomes
    // 89. GetWindowRect gives screen coordinates, so this also needs the dialog's origin at (0,
    // 0).
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 89);
    EXPECT_EQ(GetDlgCtrlID(Item(50)), 50);
    EXPECT_EQ(GetParent(Item(50)), dlg);
    EXPECT_EQ(GetDlgItem(dlg, 77), nullptr);
}

TEST_F(WindowLayer, ButtonsCheckAndReportClicks)
{
    ASSERT_TRUE(input::Click(Item(10)));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), BST_CHECKED);
    // 21 is checked first so that the click on 20 has a check to take away from its group.
    input::Click(Item(21));
    input::Click(Item(20));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 20), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 21), BST_UNCHECKED);
    input::Click(Item(30));  // its own group leaves the first alone
    EXPECT_EQ(IsDlgButtonChecked(dlg, 20), BST_CHECKED);
    // One record for each of the clicks on 10, 21, 20 and 30: unchecking 21 on the way sends
    // nothing.
    ASSERT_EQ(g_seen.size(), 4u);
    for (const Seen& s : g_seen) EXPECT_EQ(s.code, BN_CLICKED);

    EnableWindow(Item(10), FALSE);
    EXPECT_FALSE(input::Click(Item(10)));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 10), BST_CHECKED);
}

TEST_F(WindowLayer, DigitEditTypingAndUpDownBuddy)
{
    HWND edit = Item(40), ud = Item(41);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(ud, UDM_GETBUDDY, 0, 0)), edit);
    // The top of 10 is what the second up arrow runs into below.
    SendMessageA(ud, UDM_SETRANGE32, 0, 10);
    input::ReplaceText(edit, "1x2");  // the letter is refused
    EXPECT_EQ(WindowText(edit), "12");
    // Typing "1" over the old "7" is one change, the refused letter is none, and "2" is the
    // second.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].text, "1");
    EXPECT_EQ(g_seen[1].code, EN_CHANGE);

    g_seen.clear();
    SetWindowTextA(edit, "9");  // a program's write also notifies
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].code, EN_CHANGE);

    g_seen.clear();
    input::PressArrow(ud, true);   // 9 -> 10 from the buddy's text
    input::PressArrow(ud, true);   // at the top: nothing
    input::PressKey(edit, VK_DOWN);  // the arrow keys reach the up-down
    EXPECT_EQ(WindowText(edit), "9");
    // The two moves leave three records each and the step refused at the top leaves none, so
    // record 3 opens the second move. The buddy's EN_CHANGE comes before the WM_VSCROLL, which
    // means a handler of the scroll already finds the new text.
    ASSERT_EQ(g_seen.size(), 6u);
    EXPECT_EQ(g_seen[0].code, EN_CHANGE);
    EXPECT_EQ(g_seen[0].text, "10");
    EXPECT_EQ(g_seen[1].msg, WM_VSCROLL);
    EXPECT_EQ(g_seen[3].text, "9");

    g_seen.clear();
    input::Clear(edit);
    EXPECT_EQ(WindowText(edit), "");
    EXPECT_EQ(g_seen.size(), 1u);

    // Widen the range first, since a position of 1600 would be held at the old top of 10.
    SendMessageA(ud, UDM_SETRANGE32, 0, 5000);
    SendMessageA(ud, UDM_SETPOS32, 0, 1600);
    EXPECT_EQ(WindowText(edit), "1600");  // no thousands separator
}

TEST_F(WindowLayer, TrackbarDragAndPageKeys)
{
    HWND tb = Item(50);
    // The range travels as two 16-bit halves, minimum in the low word. -5 goes in as 0xFFFB and
    // must be read back as a signed value.
    SendMessageA(tb, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(-5), 1000));
    EXPECT_EQ(SendMessageA(tb, TBM_GETRANGEMIN, 0, 0), -5);
    SendMessageA(tb, TBM_SETPAGESIZE, 0, 100);
    SendMessageA(tb, TBM_SETPOS, TRUE, 0);
    EXPECT_TRUE(g_seen.empty());  // a program's move sends nothing
    input::DragSlider(tb, 3);
    ASSERT_EQ(g_seen.size(), 5u);  // 1, 2, 3 tracked, then position and end
    EXPECT_EQ(g_seen[2].code, TB_THUMBTRACK);
    EXPECT_EQ(g_seen[3].code, TB_THUMBPOSITION);
    EXPECT_EQ(g_seen[4].code, TB_ENDTRACK);
    g_seen.clear();
    input::PressKey(tb, VK_NEXT);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), 103);
    // From 103 the first page up gives 3, and the second would give -97 but stops at the minimum
    // of -5.
    input::PressKey(tb, VK_PRIOR);
    input::PressKey(tb, VK_PRIOR);
    EXPECT_EQ(SendMessageA(tb, TBM_GETPOS, 0, 0), -5);
    EXPECT_EQ(g_seen[0].code, TB_PAGEDOWN);
    EXPECT_EQ(g_seen[2].code, TB_PAGEUP);
}

TEST_F(WindowLayer, F1IsPassedUpUntilHandled)
{
    input::PressF1(Item(40));  // a dialog answers with its DWLP_MSGRESULT
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].msg, WM_HELP);
    EXPECT_EQ(g_seen[0].id, 40);
}

TEST_F(WindowLayer, StaleHandlesAndBrushes)
{
    HWND edit = Item(40);
    // Destroying the dialog takes its children along, so the edit's handle goes stale too and
    // calls on it must fail quietly with 0.
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(SetWindowLongPtrA(edit, GWLP_USERDATA, 5), 0);
    EXPECT_EQ(GetWindowTextLengthA(edit), 0);
    // TearDown destroys dlg, so the dead handle must not stay in it.
    dlg = nullptr;

    // Comparing with a starting count, not with zero, keeps brushes made elsewhere out of the
    // result.
    size_t before = LiveSolidBrushes();
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    COLORREF c = 0;
    ASSERT_TRUE(GetBrushColor(b, &c));
    // A COLORREF holds red in its lowest byte, so RGB(1, 2, 3) reads as 0x030201.
    EXPECT_EQ(c, 0x030201u);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(GetSysColorBrush(COLOR_BTNFACE)));
    EXPECT_EQ(LiveSolidBrushes(), before);
}

TEST(ShellOpen, SinkSeesTheTargetAndOtherVerbsHaveNoAssociation)
{
    std::vector<ShellRequest> seen;
    // The sink captures the local vector by reference. The old sink must be back before this test
    // returns, or a later open would write into a dead object.
    ShellOpenSink old = SetShellOpenSink([&](const ShellRequest& r) { seen.push_back(r); return SE_ERR_SUCCESS; });
    auto r = reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "https://help.example/a b", "", "", SW_SHOW));
    // ShellExecute reports success as a value above 32 and errors as 32 or less.
    EXPECT_GT(r, 32u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].file, "https://help.example/a b");
    SetShellOpenSink(old);
    EXPECT_LE(XdgOpen(ShellRequest{"print", "/tmp/x", "", "", SW_SHOW}), 32u);
}

}  // namespace
