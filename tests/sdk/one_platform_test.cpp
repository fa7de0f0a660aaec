// One platform per process: the module loaded by the host library shares
// this program's sinks, registry and windows.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/proppages.h"
#include "platform/com/taskmem.h"
#include "platform/media/propframe.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"
#include "sdk_fixture.h"

using namespace kaleidos;

// Swaps in recording sinks for shell opens and message boxes, and a factory that builds property
// pages from module objects, then shows the lens effect's pages in a frame and asks for help. What
// the page does inside the module must land in the vectors here, which shows that both sides use
// the same sinks. The sinks and the factory are shared state, so the old ones go back at the end.
// The effect and the frame live in an inner block, so both are gone by then.
TEST(OnePlatform, TheHostSeesThePagesWindowsAndTakesItsMessageBoxes)
{
    // Help finds no web page and no help file, so the page says so in a message box.
    std::vector<std::string> opened;
    ShellOpenSink oldShell = SetShellOpenSink([&](const ShellRequest& r) -> uintptr_t {
        opened.push_back(r.file);
        // A shell open succeeds only with a result above 32, so this code makes each request count
        // as failed and sends the page on to its message box.
        return SE_ERR_FNF;
    });
    std::vector<std::pair<std::string, std::string>> boxes;
    MessageBoxSink oldBox = SetMessageBoxSink([&](HWND, const std::string& text, const std::string& caption, UINT) {
        boxes.emplace_back(text, caption);
        return IDOK;
    });
    const std::string emptyDir = std::filesystem::temp_directory_path().string();
    HKEY help = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Help", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &help, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes the terminating null, hence the + 1.
    RegSetValueExA(help, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(emptyDir.c_str()),
                   static_cast<DWORD>(emptyDir.size() + 1));
    RegCloseKey(help);

    PropertyPageFactory oldFactory = SetPropertyPageFactory([](REFCLSID clsid, IPropertyPage** page) {
        auto* object = static_cast<IUnknown*>(createModuleObject(GuidToString(clsid)));
        const HRESULT hr = object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(page));
        // QueryInterface took a reference for the caller, so the creation reference goes here. If
        // the query failed, this release destroys the object.
        object->Release();
        return hr;
    });

    {
        Effect lens("lens");
        auto* filter = static_cast<IUnknown*>(lens.unknown());
        ISpecifyPropertyPages* specify = nullptr;
        ASSERT_TRUE(SUCCEEDED(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))));
        CAUUID pages{};
        ASSERT_TRUE(SUCCEEDED(specify->GetPages(&pages)));
        specify->Release();
        ASSERT_GE(pages.cElems, 1u);

        std::unique_ptr<CPropertyFrame> frame;
        IUnknown* objects[] = {filter};
        ASSERT_TRUE(SUCCEEDED(CPropertyFrame::Create(nullptr, "Lens", 1, objects, pages.cElems, pages.pElems, &frame)));
        // GetPages leaves the array of page ids to its caller. It is freed only now because Create
        // reads it.
        CoTaskMemFree(pages.pElems);
        ASSERT_EQ(frame->PageCount(), pages.cElems) << "a page of the module could not be created";
        // The page's dialog and its controls are windows of this program's window layer.
        HWND page = frame->PageWindow();
        ASSERT_TRUE(IsWindow(page));
        EXPECT_EQ(GetParent(page), frame->Window());
        EXPECT_NE(GetFirstChild(page), nullptr);

        frame->Help();
        ASSERT_FALSE(opened.empty()) << "the page's web help did not reach this program's shell sink";
        ASSERT_EQ(boxes.size(), 1u) << "the page's message box did not reach this program's sink";
        EXPECT_NE(boxes[0].first.find("help files were not found"), std::string::npos) << boxes[0].first;
        EXPECT_EQ(boxes[0].second, lens.info().displayName);
        frame->Cancel();
    }
    SetPropertyPageFactory(oldFactory);
    SetMessageBoxSink(oldBox);
    SetShellOpenSink(oldShell);
}
