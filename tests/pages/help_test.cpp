// The help launcher, the About page and the help hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "effects/BumpMap.h"
#include "effects/RainDescription.h"
#include "frame/ModuleHandle.h"
#include "page_fixtures.h"
#include "pages/About.h"
#include "pages/Help.h"
#include "platform/com/taskmem.h"
#include "platform/media/propframe.h"
#include "platform/win32/input.h"
#include "resources/dialogs.h"
#include "resources/strings.h"
#include "tests/platform/temp_dir.h"

namespace {

// Prefix of both the web help addresses and the About links. The expected strings below are built
// from it, so a new host is changed in one place here.
const std::string kSite = "https://www.kaleidos.example";
// Both page names keep Windows backslashes because the launcher joins them to a help path entry in
// that form. Touch turns them into slashes when it creates the files on disk.
const std::string kRainPage = "Filters\\QUILVideoEFXRainFilter.htm";
const std::string kRainUi = "Filters\\QUILVideoEFXRainFilter_UI.htm";

// Creates a one-character file, with its parent folders, under a Windows-style relative name. The
// content does not matter to the tests: a "qwfilters.chm" made this way is not a real help file,
// only one that can be found.
void Touch(const std::string& dir, const std::string& windowsName)
{
    std::string path = dir + "/" + windowsName;
    for (char& c : path) c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteText(path, "x");
}

// LaunchFilterHelp works on a writable buffer and may replace the name in it, so the literal is
// copied first. The buffer is handed back through rewritten whatever the result code is, which
// lets a test check the new spelling.
int Launch(const char* display, std::string* rewritten = nullptr)
{
    char name[kTextBufferSize] = {};
    CopyText(name, sizeof(name), display);
    int r = LaunchFilterHelp(name);
    if (rewritten) *rewritten = name;
    return r;
}

TEST(HelpNames, TopicsWebAddressesAndLinks)
{
    // A topic name is the filter name with its spaces and the characters listed in the next check
    // dropped, not replaced. The dot stays, as "n.o" at the end shows.
    EXPECT_EQ(BuildHelpTopic("QUIL Video EFX Rain Filter"), "QUILVideoEFXRainFilter");
    EXPECT_EQ(BuildHelpTopic("a\\b/c:d*e?f\"g<h>i|j(k)l-m n.o"), "abcdefghijklmn.o");

    // Unlike topics, link values replace characters: slash, dot and space become "-", and square
    // brackets become round ones. The cut at "(" has to look at the name before that swap, or
    // "A/B.C [x]" would end at "A-B-C" instead of keeping "(x)".
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"QUIL Video EFX Rain Filter", "QUIL-Video-EFX-Rain-Filter"},
        {"QUIL Video EFX BumpMap Filter", "QUIL-Video-EFX-BumpMap-Filter"},
        {"My Filter  (beta) v2", "My-Filter"},  // cut at "(", spaces before it dropped
        {"A/B.C [x]", "A-B-C-(x)"},
    };
    for (const Case& c : cases) {
        char link[kTextBufferSize];
        BuildAboutLink(c.name, link, sizeof(link));
        // The same value is expected twice, once as the campaign and once as SrcOrigin.
        EXPECT_EQ(std::string(link), kSite + "/?utm_source=ZKIT&utm_medium=about_dialog&utm_campaign=" + c.value +
                                         "&SrcOrigin=" + c.value)
            << c.name;
    }
    // Long names stay inside the 260-byte buffer.
    char link[kTextBufferSize];
    // 400 characters plus the address cannot fit, so the link is cut to 259 characters, leaving
    // one byte for the terminator.
    BuildAboutLink(std::string(400, 'n').c_str(), link, sizeof(link));
    EXPECT_EQ(std::string(link).size(), kTextBufferSize - 1);
}

TEST(HelpLauncher, WebHelpFirstWithTheNameTableRow)
{
    // Makes the sink accept the web address, so the launcher stops there with 0. In the tests that
    // leave this alone the web address is refused and the search goes on to the help path.
    TestSinks().acceptWeb = true;
    std::string rewritten;
    EXPECT_EQ(Launch("quil video efx bumpmap filter", &rewritten), 0);
    // The name table matches without regard to case and writes its own spelling into the caller's
    // buffer: "bumpmap" comes back as the two words "Bump Map". The address below is built from
    // this rewritten name, not from the one passed in.
    EXPECT_EQ(rewritten, "QUIL Video EFX Bump Map Filter");
    ASSERT_EQ(TestSinks().opened.size(), 1u);
    EXPECT_EQ(TestSinks().opened[0], kSite + "/help/sdk/v22/multimedia/filters/QUIL-Video-EFX-Bump-Map-Filter.html");
    EXPECT_TRUE(TestSinks().boxes.empty());
}

TEST(HelpLauncher, WithoutAHelpPathNothingIsSearched)
{
    // -3 stands for having no help path at all. The launcher shows no box in this case, while a
    // path that was searched in vain gives -1 and a box.
    EXPECT_EQ(Launch("QUIL Video EFX Rain Filter"), -3);
    EXPECT_EQ(TestSinks().opened.size(), 1u);  // only the refused web address
    EXPECT_TRUE(TestSinks().boxes.empty());
}

TEST(HelpLauncher, PathListIsSearchedInOrder)
{
    TempDir a, b;
    // Only the second folder has a page, and only the _UI one. A hit therefore proves that the
    // search goes on past an entry without files and past the first page name.
    Touch(b.Path(), kRainUi);
    // The first entry has no backslash, the second one ends in one.
    SetHelpPath((a.Path() + ";" + b.Path() + "\\").c_str());
    EXPECT_EQ(Launch("QUIL Video EFX Rain Filter"), 0);
    ASSERT_EQ(TestSinks().opened.size(), 2u);
    // Index 0 is the refused web address. One backslash joins folder and page, whether or not the
    // entry already ended in one.
    EXPECT_EQ(TestSinks().opened[1], b.Path() + "\\" + kRainUi);

    // Now the first folder has a page too. It must win although the second folder still holds its
    // _UI page, so the order of the entries decides.
    Touch(a.Path(), kRainPage);
    TestSinks().opened.clear();
    EXPECT_EQ(Launch("QUIL Video EFX Rain Filter"), 0);
    EXPECT_EQ(TestSinks().opened.back(), a.Path() + "\\" + kRainPage);
}

TEST(HelpLauncher, HelpFileComesBeforeThePageFile)
{
    TempDir dir;
    // Both files lie in the same folder, so only the launcher's preference can choose between
    // them.
    Touch(dir.Path(), "qwfilters.chm");
    Touch(dir.Path(), kRainPage);
    SetHelpPath(dir.Path().c_str());
    // HTML Help cannot load here, and the launcher still reports success.
    EXPECT_EQ(CallHtmlHelp(nullptr, "x", HH_DISPLAY_TOPIC, 0), nullptr);
    // Finding the .chm file is enough for a result of 0. The launcher neither falls back to the
    // page file nor reports the failed HTML Help call, so the only opened entry is the refused web
    // address.
    EXPECT_EQ(Launch("QUIL Video EFX Rain Filter"), 0);
    EXPECT_EQ(TestSinks().opened.size(), 1u);  // the page file was not opened
    EXPECT_TRUE(TestSinks().boxes.empty());
}

TEST(HelpLauncher, NothingFoundNamesTheThreeFiles)
{
    TempDir dir;
    // A 300-character folder name pushes this entry past the 260-byte buffers. The valid entry
    // behind it must still be searched, which gives -1 and not an early error.
    std::string tooLong = dir.Path() + "/" + std::string(300, 'd');
    // A trailing ";" adds no entry; an entry too long for the buffers is passed over.
    SetHelpPath((tooLong + ";" + dir.Path() + ";").c_str());
    EXPECT_EQ(Launch("QUIL Video EFX Rain Filter"), -1);
    ASSERT_EQ(TestSinks().boxes.size(), 1u);
    // The list names the files relative to any folder, with "...", so its text does not depend on
    // how many entries the path had.
    EXPECT_EQ(TestSinks().boxes[0].text,
              "The following help files were not found in the help path(s): \n\n"
              "- ...\\Filters\\QUILVideoEFXRainFilter.htm\n"
              "- ...\\Filters\\QUILVideoEFXRainFilter_UI.htm\n"
              "- ...\\qwfilters.chm\n");
    EXPECT_EQ(TestSinks().boxes[0].caption, "QUIL Video EFX Rain Filter");
    EXPECT_EQ(TestSinks().boxes[0].type, MB_OK);
}

// A host window whose user-data slot holds a value of the host's own.
LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // 77 differs from the TRUE that the hook answers, so the result of WM_HELP tells which window
    // procedure handled it.
    if (msg == WM_HELP) return 77;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The hook is installed through the child page but sits on the window that holds it. It takes over
// that window's GWLP_USERDATA slot for its own record and must put the host's value back on
// removal, without treating that value as a pointer.
TEST(HelpHook, ForeignUserDataIsKeptAndNeverRead)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "HookTestHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, "HookTestHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateWindowExA(0, WC_STATICA, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    // Not a pointer at all: reading through it would crash.
    constexpr LONG_PTR kForeign = 0x5149554C;
    SetWindowLongPtrA(host, GWLP_USERDATA, kForeign);

    ASSERT_EQ(InstallHelpHook(page, "QUIL Video EFX Rain Filter"), S_OK);
    EXPECT_TRUE(HasHelpHook(host));
    EXPECT_NE(GetWindowLongPtrA(host, GWLP_USERDATA), kForeign);
    // The slot now holds the hook's record. A second install has to leave it unchanged: a fresh
    // record would take the first one for the host's value, and removal would restore the wrong
    // thing.
    const LONG_PTR record = GetWindowLongPtrA(host, GWLP_USERDATA);
    InstallHelpHook(page, "other");  // once only
    EXPECT_EQ(GetWindowLongPtrA(host, GWLP_USERDATA), record);

    EXPECT_EQ(SendMessageA(host, WM_HELP, 0, 0), TRUE);  // taken by the hook
    ASSERT_EQ(TestSinks().boxes.size(), 1u);
    // With no help path the launcher itself shows nothing, so the single box comes from the hook.
    EXPECT_EQ(TestSinks().boxes[0].text, "Can't find help file.");
    // The window title is empty, so the length 0 is the ordinary answer for a message the hook
    // does not handle.
    EXPECT_EQ(SendMessageA(host, WM_GETTEXTLENGTH, 0, 0), 0);  // others pass on

    EXPECT_EQ(RemoveHelpHook(page), 0);
    EXPECT_FALSE(HasHelpHook(host));
    EXPECT_EQ(GetWindowLongPtrA(host, GWLP_USERDATA), kForeign);
    // 77 again: the host's own procedure is back in place, not just its user data.
    EXPECT_EQ(SendMessageA(host, WM_HELP, 0, 0), 77);
    // Removing a hook that is no longer there also answers 0 and changes nothing.
    EXPECT_EQ(RemoveHelpHook(page), 0);
    DestroyWindow(host);
}

// Puts the About page over a real bump map filter inside a property frame. The page factory is
// replaced for the length of each test and restored afterwards, as it is shared by the whole
// program.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKaleidosResources();
        // The fixture's own reference, given up in TearDown. It keeps the filter alive for as long
        // as the page may ask it for its name.
        filter->AddRef();
        // This factory ignores the class ID and makes an About page for any request. The cast of
        // Page(0) below relies on that.
        old = SetPropertyPageFactory([](REFCLSID, IPropertyPage** out) {
            HRESULT created = S_OK;
            CUnknown* about = CAboutProperties::CreateInstance(nullptr, &created);
            return about->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(out));
        });
        IUnknown* object = filter->GetInner();
        ASSERT_EQ(CPropertyFrame::Create(nullptr, "About", 1, &object, 1, &CLSID_QMVBumpMapAbout, &frame), S_OK);
        page = static_cast<CAboutProperties*>(frame->Page(0));
    }
    void TearDown() override
    {
        // The frame goes first, because its page refers to the filter that is released last.
        frame.reset();
        SetPropertyPageFactory(old);
        filter->Release();
    }
    HWND Item(int id) { return GetDlgItem(frame->PageWindow(), id); }

    HRESULT hr = S_OK;
    CQBumpMapFilter* filter = new CQEffectFilter<CQBumpMapFilter>(nullptr, &hr);
    PropertyPageFactory old;
    std::unique_ptr<CPropertyFrame> frame;
    // Borrowed from the frame and not counted, so it is no longer valid once the frame is reset.
    CAboutProperties* page = nullptr;
};

TEST_F(AboutTest, ShowsTheNameNoticeAndTheLinkAsTheFilterReportsIt)
{
    // The page shows the name as the filter reports it, with "BumpMap" in one word. Only the help
    // launcher applies the name table's spelling.
    EXPECT_STREQ(page->DisplayName(), "QUIL Video EFX BumpMap Filter");
    EXPECT_EQ(std::string(page->Link()), kSite +
                                             "/?utm_source=ZKIT&utm_medium=about_dialog&utm_campaign="
                                             "QUIL-Video-EFX-BumpMap-Filter&SrcOrigin=QUIL-Video-EFX-BumpMap-Filter");
    EXPECT_EQ(WindowText(Item(IDC_ABOUT_PRODUCT)), "QUIL Video EFX BumpMap Filter");
    EXPECT_EQ(WindowText(Item(IDC_ABOUT_NOTICE)), CAboutProperties::kNotice);
    EXPECT_EQ(frame->TabTitle(0), "About");
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(Utf16ToUtf8(info.pszHelpFile), "QUILVideoEFXBumpMapFilter.htm");
    // Dialog units are turned into pixels with a base width of 7 for 4 units: 177 * 7 / 4 = 309,
    // rounded down.
    EXPECT_EQ(info.size.cx, 177 * 7 / 4);  // 10-point font
    // GetPageInfo hands these strings to the caller, who frees them with the COM task allocator.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(AboutTest, HandOverTheLinkAndTheCursorRestoredOffIt)
{
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    // Sets a known cursor first, so the check after leaving the link can tell that exactly this
    // one was restored.
    SetCursor(arrow);
    HWND link = Item(IDC_ABOUT_LINK);
    input::MoveMouse(link);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    input::MoveMouse(frame->PageWindow());
    EXPECT_EQ(GetCursor(), arrow);

    // Pressed on the link, released elsewhere: nothing opens.
    input::MouseDown(link);
    input::MouseUp(frame->PageWindow());
    // The release elsewhere ended the press, so a later release on the link alone must not count
    // as a click.
    input::MouseUp(link);
    EXPECT_TRUE(TestSinks().opened.empty());
    input::Click(link);
    ASSERT_EQ(TestSinks().opened.size(), 1u);
    EXPECT_EQ(TestSinks().opened[0], page->Link());

    HDC dc = GetDC(link);
    // Windows asks the parent of a static control for its colours. Sending that message by hand
    // lets the test read back the colour the page chose.
    SendMessageA(frame->PageWindow(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link));
    // A COLORREF is laid out as 0x00BBGGRR, so this is blue at 230 with no red or green.
    EXPECT_EQ(GetTextColor(dc), 0x00E60000u);
    ReleaseDC(link, dc);
}

TEST_F(AboutTest, F1AndTheHelpButton)
{
    TempDir dir;
    // The folder exists but is empty, so the launcher searches it and shows its own list of files
    // before the page adds its message.
    SetHelpPath(dir.Path().c_str());
    input::PressF1(Item(IDC_ABOUT_PRODUCT));
    // The launcher's own message, then the page's; the caption follows the
    // name table's rewrite.
    ASSERT_EQ(TestSinks().boxes.size(), 2u);
    EXPECT_EQ(TestSinks().boxes[1].text, "Can't find help file.");
    EXPECT_EQ(TestSinks().boxes[1].caption, "QUIL Video EFX Bump Map Filter");
    input::Click(GetDlgItem(frame->Window(), IDHELP));
    // The Help button adds only one box, the launcher's. The extra message of the page belongs to
    // F1.
    EXPECT_EQ(TestSinks().boxes.size(), 3u);
}

TEST(AboutName, FallsBackWithoutAFilter)
{
    // Starts as a failure, so the check for S_OK proves that CreateInstance wrote the result.
    HRESULT hr = E_FAIL;
    CUnknown* object = CAboutProperties::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    auto* page = static_cast<CAboutProperties*>(object);
    // The test takes its own reference here, and the matching release at the end lets the page go.
    page->NonDelegatingAddRef();
    IUnknown* notAFilter = page->GetInner();  // answers IUnknown, not IBaseFilter
    EXPECT_EQ(page->SetObjects(1, &notAFilter), S_OK);
    EXPECT_STREQ(page->DisplayName(), "QUIL Multimedia Component");
    char name[kTextBufferSize];
    // 1 reports that the fallback name was used, 0 that a real name was found. A null filter is
    // accepted and counts as having no name.
    EXPECT_EQ(GetFilterDisplayName(nullptr, name, sizeof(name)), 1);
    page->NonDelegatingRelease();
}

}  // namespace

namespace {

// A filter of some other maker: no IQMAVBase, maybe a registered class name,
// and a graph name.
class CForeignFilter final : public IBaseFilter {
public:
    // Refusing everything but these two interfaces makes the name lookup go to the class name and
    // the graph name. No reference is added, since the object lives on the stack of its test.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
            *ppv = static_cast<IBaseFilter*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: nothing is deleted through Release, and the object ends with the scope it was
    // declared in.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetClassID(CLSID* clsid) override
    {
        *clsid = kClsid;
        return S_OK;
    }
    HRESULT Stop() override { return S_OK; }
    HRESULT Pause() override { return S_OK; }
    HRESULT Run(REFERENCE_TIME) override { return S_OK; }
    HRESULT GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    HRESULT SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    HRESULT EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    HRESULT FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    HRESULT QueryFilterInfo(FILTER_INFO* info) override
    {
        *info = FILTER_INFO{};
        // Copies at most MAX_FILTER_NAME - 1 characters. The structure was cleared first, which
        // supplies the terminator and leaves the graph pointer null, so the caller has no graph to
        // release.
        for (size_t i = 0; i < graphName.size() && i + 1 < MAX_FILTER_NAME; ++i) info->achName[i] = graphName[i];
        return S_OK;
    }
    HRESULT JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return S_OK; }
    HRESULT QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    static constexpr CLSID kClsid{0xABCDEF01, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    std::u16string graphName;
};

TEST(FilterDisplayName, ClassNameThenGraphNameThenFallback)
{
    CForeignFilter foreign;
    char name[kTextBufferSize];
    foreign.graphName = u"In The Graph";
    EXPECT_EQ(GetFilterDisplayName(&foreign, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "In The Graph");

    // A registered class name comes first, and a long one stays in bounds.
    const std::string key = "CLSID\\" + GuidToString(CForeignFilter::kClsid);
    HKEY hkey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hkey, nullptr),
              ERROR_SUCCESS);
    // 255 characters and a terminator make 256 bytes, which still fits the 260-byte buffer.
    const std::string registered(255, 'r');
    RegSetValueExA(hkey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(registered.c_str()),
                   static_cast<DWORD>(registered.size() + 1));
    EXPECT_EQ(GetFilterDisplayName(&foreign, name, sizeof(name)), 0);
    EXPECT_EQ(std::string(name), registered);
    const std::string tooLong(400, 'x');
    // Replaces the same value with 401 bytes. That exceeds the buffer, and the lookup must move on
    // to the graph name instead of returning a cut one.
    RegSetValueExA(hkey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                   static_cast<DWORD>(tooLong.size() + 1));
    RegCloseKey(hkey);
    EXPECT_EQ(GetFilterDisplayName(&foreign, name, sizeof(name)), 0);  // too long to read: the graph name
    EXPECT_STREQ(name, "In The Graph");
    // Removes the key so the last step sees no class name, and so that nothing stays registered
    // for other tests.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());

    foreign.graphName.clear();
    EXPECT_EQ(GetFilterDisplayName(&foreign, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "QUIL Multimedia Component");
}

TEST(PropertyFrame, RunsLikeAModalFrameAndMeasuresMissingTemplates)
{
    RegisterKaleidosResources();
    PropertyPageFactory old = SetPropertyPageFactory([](REFCLSID, IPropertyPage** out) {
        HRESULT created = S_OK;
        CUnknown* about = CAboutProperties::CreateInstance(nullptr, &created);
        return about->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(out));
    });
    std::string caption;
    size_t pages = 0;
    // The runner takes the place of the modal loop. It copies caption and page count out while the
    // frame exists, through references to locals, so it has to be cleared before this test
    // returns.
    SetPropertyFrameRunner([&](CPropertyFrame& frame) {
        caption = WindowText(frame.Window());
        pages = frame.PageCount();
        EXPECT_TRUE(IsWindowVisible(frame.PageWindow()));
    });
    CForeignFilter foreign;
    IUnknown* object = &foreign;
    const CLSID about[] = {CLSID_QMVRainAbout};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Rain", 1, &object, 1, about, 0, 0, nullptr), S_OK);
    EXPECT_EQ(caption, "Rain");
    EXPECT_EQ(pages, 1u);
    SetPropertyFrameRunner(nullptr);
    SetPropertyPageFactory(old);

    // A page whose template is missing measures as 340 x 150.
    class CNoTemplate final : public CBasePropertyPage {
    public:
        // No template is registered under dialog number 4242, which forces the default size.
        CNoTemplate() : CBasePropertyPage("none", nullptr, 4242, 1) {}
    } page;
    PROPPAGEINFO info{};
    ASSERT_EQ(page.GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.size.cx, 340);
    EXPECT_EQ(info.size.cy, 150);
    EXPECT_EQ(Utf16ToUtf8(info.pszTitle), "About");
    CoTaskMemFree(info.pszTitle);
}

}  // namespace
