// The property frame: what OleCreatePropertyFrame shows. It creates the pages
// a filter names, hands each the objects, shows one page at a time under its
// tab, and offers OK, Cancel, Apply and Help. Headless here; a desktop front
// end renders the same frame window and its pages, and a tab chosen with
// the input driver, or the frame's close box, acts as the frame's own.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/proppages.h"

// Creates one page by class; by default CoCreateInstance (in-process server).
using PropertyPageFactory = std::function<HRESULT(REFCLSID clsid, IPropertyPage** page)>;
// Returns the factory it replaces; an empty one restores CoCreateInstance.
PropertyPageFactory SetPropertyPageFactory(PropertyPageFactory factory);

// Control ids of the frame's tab control and its Apply button (OK, Cancel
// and Help have the usual ids).
inline constexpr int IDC_FRAME_TABS = 0x3020;
inline constexpr int IDC_FRAME_APPLY = 0x3021;

class CPropertyFrame final : public IPropertyPageSite {
public:
    CPropertyFrame(const CPropertyFrame&) = delete;
    CPropertyFrame& operator=(const CPropertyFrame&) = delete;
    ~CPropertyFrame();

    // Creates the frame window, the pages (a page that cannot be created or
    // refuses the objects is left out) and activates the first one.
    static HRESULT Create(HWND owner, const std::string& caption, ULONG objectCount, IUnknown** objects,
                          ULONG pageCount, const CLSID* pages, std::unique_ptr<CPropertyFrame>* frame);

    HWND Window() const { return m_hwnd; }
    size_t PageCount() const { return m_pages.size(); }
    std::string TabTitle(size_t index) const;
    size_t ActiveTab() const { return m_active; }
    IPropertyPage* Page(size_t index) const;
    // The active page's window (the frame's child).
    HWND PageWindow() const;
    HRESULT SelectTab(size_t index);
    BOOL ApplyEnabled() const;

    // The buttons: OK applies every dirty page and closes; Cancel closes;
    // Apply applies every dirty page; Help asks the active page.
    HRESULT Ok();
    HRESULT Cancel();
    HRESULT Apply();
    HRESULT Help();
    bool Closed() const { return m_closed; }

    // IPropertyPageSite; the frame lives on the stack of its caller, so the
    // counts only guard the pages' use of it.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT OnStatusChange(DWORD flags) override;
    HRESULT GetLocaleID(LCID* lcid) override;
    HRESULT GetPageContainer(IUnknown** container) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG* msg) override { return S_FALSE; }

private:
    CPropertyFrame() = default;
    struct Entry {
        ComPtr<IPropertyPage> page;
        std::string title;
        SIZE size;
        bool activated = false;
    };
    static LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void Close();
    RECT PageRect() const;

    HWND m_hwnd = nullptr;
    std::vector<Entry> m_pages;
    size_t m_active = 0;
    bool m_closed = false;
    ULONG m_refs = 1;
};

// Runs the frame the way a modal frame runs: `runner` gets the open frame (a
// GUI host shows it until the user closes it; tests drive it). Without a
// runner the frame closes at once as if cancelled. The frame is closed when
// this returns.
using PropertyFrameRunner = std::function<void(CPropertyFrame& frame)>;
PropertyFrameRunner SetPropertyFrameRunner(PropertyFrameRunner runner);
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID lcid, DWORD reserved, LPVOID reserved2);
