/*
 * Shows a set of property pages as tabs in one window with OK, Cancel, Apply and Help. Create
 * loads the pages, sizes the window to the largest and activates the first; after that FrameProc
 * finds the frame by its window and turns clicks and tab changes into calls on it. At most one
 * page is active at a time, tracked by m_active and the page's activated flag. Every way out ends
 * in Close, which detaches the pages before it destroys the window. OleCreatePropertyFrame wraps
 * this in one call and leaves the interaction to the installed runner.
 */
#include "platform/media/propframe.h"

#include <algorithm>
#include <map>

#include "platform/com/bstr.h"
#include "platform/com/cocreate.h"
#include "platform/com/taskmem.h"
#include "platform/win32/controls.h"
#include "platform/win32/dialog.h"

namespace {

constexpr LPCSTR kFrameClass = "KaleidosPropertyFrame";
constexpr int kMargin = 7;
constexpr int kTabHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr SIZE kFallbackPageSize{340, 150};

// Empty until SetPropertyPageFactory installs one. A function-local static is built on first use,
// so it is ready even for calls made during static initialization.
PropertyPageFactory& Factory()
{
    static PropertyPageFactory factory;
    return factory;
}

PropertyFrameRunner& Runner()
{
    static PropertyFrameRunner runner;
    return runner;
}

// The frame objects by window. The frame does not find itself through its
// user-data slot: that slot is the host's, and a page's help hook borrows it
// while the page is active.
std::map<HWND, CPropertyFrame*>& Frames()
{
    static std::map<HWND, CPropertyFrame*> frames;
    return frames;
}

HRESULT CreatePage(REFCLSID clsid, IPropertyPage** page)
{
    // An installed factory replaces COM creation altogether; when it fails, CoCreateInstance is
    // not tried.
    if (Factory()) return Factory()(clsid, page);
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, reinterpret_cast<void**>(page));
}

}  // namespace

// Returns the previous factory so that a caller can put it back afterwards.
PropertyPageFactory SetPropertyPageFactory(PropertyPageFactory factory)
{
    return std::exchange(Factory(), std::move(factory));
}

PropertyFrameRunner SetPropertyFrameRunner(PropertyFrameRunner runner)
{
    return std::exchange(Runner(), std::move(runner));
}

HRESULT CPropertyFrame::Create(HWND owner, const std::string& caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, std::unique_ptr<CPropertyFrame>* out)
{
    if (!out || (pageCount && !pages) || (objectCount && !objects)) return E_POINTER;
    // Emptied before any work, so a failure further down leaves the caller without a frame.
    out->reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kFrameClass;
    RegisterClassA(&wc);  // fails harmlessly once registered

    std::unique_ptr<CPropertyFrame> frame(new CPropertyFrame());
    for (ULONG i = 0; i < pageCount; ++i) {
        ComPtr<IPropertyPage> page;
        // A page that cannot be created is left out and the rest still show. Tab indexes therefore
        // count the loaded pages: if the second of three fails, the third becomes tab 1.
        if (FAILED(CreatePage(pages[i], page.ReleaseAndGetAddressOf())) || !page) continue;
        // The site comes before the objects, so the page can already reach its frame while it
        // takes them. If it refuses the objects, the site is withdrawn again before the page is
        // dropped.
        page->SetPageSite(frame.get());
        if (FAILED(page->SetObjects(objectCount, objects))) {
            page->SetPageSite(nullptr);
            continue;
        }
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        Entry entry;
        // Stays in force only when GetPageInfo fails.
        entry.size = kFallbackPageSize;
        if (SUCCEEDED(page->GetPageInfo(&info))) {
            entry.title = info.pszTitle ? Utf16ToUtf8(info.pszTitle) : "";
            entry.size = info.size;
        }
        // The page allocates these strings and the caller frees them. The structure was zeroed, so
        // strings the page did not fill in are null, which CoTaskMemFree accepts.
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        entry.page = std::move(page);
        frame->m_pages.push_back(std::move(entry));
    }

    LONG width = 0, height = 0;
    for (const Entry& e : frame->m_pages) {
        width = std::max(width, e.size.cx);
        height = std::max(height, e.size.cy);
    }
    // The width is at least what the four buttons need, 4 * 82 + 7 = 335. One page of the fallback
    // size gives 340 + 14 = 354 wide and 150 + 21 + 21 + 23 = 215 high.
    width = std::max<LONG>(width + 2 * kMargin, 4 * (kButtonWidth + kMargin) + kMargin);
    height += kTabHeight + 3 * kMargin + kButtonHeight;
    frame->m_hwnd = CreateWindowExA(0, kFrameClass, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                    0, 0, width, height, owner, nullptr, nullptr, nullptr);
    if (!frame->m_hwnd) {
        // Detaches the pages loaded so far; with no window handle, Close skips the window part.
        frame->Close();
        return E_OUTOFMEMORY;
    }
    // Registered only now, so messages sent during CreateWindowExA find no frame and get the
    // default handling.
    Frames()[frame->m_hwnd] = frame.get();
    SetWindowLongPtrA(frame->m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame.get()));
    struct Button {
        int id;
        LPCSTR caption;
    } buttons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDC_FRAME_APPLY, "&Apply"}, {IDHELP, "Help"}};
    // Lines the buttons up on the right. At a width of 354 they start at 26, 108, 190 and 272, and
    // the last ends at 347, one margin from the edge.
    int x = width - 4 * (kButtonWidth + kMargin);
    for (const Button& b : buttons) {
        CreateWindowExA(0, WC_BUTTONA, b.caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x,
                        height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, frame->m_hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(b.id)), nullptr, nullptr);
        x += kButtonWidth + kMargin;
    }
    // Nothing to apply yet; OnStatusChange enables the button when a page reports a change.
    EnableWindow(GetDlgItem(frame->m_hwnd, IDC_FRAME_APPLY), FALSE);
    // The tab control before the pages, which lie over its body.
    RECT body = frame->PageRect();
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, body.left,
                                body.top - kTabHeight, body.right - body.left, body.bottom - body.top + kTabHeight,
                                frame->m_hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_FRAME_TABS)),
                                nullptr, nullptr);
    for (Entry& e : frame->m_pages) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = e.title.data();
        // Inserting at the current count appends, which keeps tab indexes equal to m_pages
        // indexes. SelectTab and the tab notification rely on that.
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0)),
                     reinterpret_cast<LPARAM>(&item));
    }
    if (!frame->m_pages.empty()) frame->SelectTab(0);
    *out = std::move(frame);
    return S_OK;
}

CPropertyFrame::~CPropertyFrame() { Close(); }

std::string CPropertyFrame::TabTitle(size_t index) const
{
    return index < m_pages.size() ? m_pages[index].title : std::string();
}

// The pointer is borrowed: no reference is added, and Close releases the page.
IPropertyPage* CPropertyFrame::Page(size_t index) const
{
    return index < m_pages.size() ? m_pages[index].page.Get() : nullptr;
}

HWND CPropertyFrame::PageWindow() const
{
    // The active page is the frame's one dialog child.
    for (HWND h = GetFirstChild(m_hwnd); h; h = GetNextSibling(h, true)) {
        char name[16];
        GetClassNameA(h, name, sizeof(name));
        if (std::string(name) == "#32770") return h;
    }
    return nullptr;
}

// The client area without the margins, the tab strip and the button row. A client area of 354 by
// 215 gives 7, 28, 347, 178, which is 340 by 150.
RECT CPropertyFrame::PageRect() const
{
    RECT client{};
    GetClientRect(m_hwnd, &client);
    return RECT{kMargin, kMargin + kTabHeight, client.right - kMargin, client.bottom - 2 * kMargin - kButtonHeight};
}

HRESULT CPropertyFrame::SelectTab(size_t index)
{
    if (m_closed || index >= m_pages.size()) return E_INVALIDARG;
    // The old page leaves before the new one is activated. A page whose Activate failed is not
    // deactivated, since it was never active.
    if (m_active < m_pages.size() && m_pages[m_active].activated) {
        m_pages[m_active].page->Deactivate();
        m_pages[m_active].activated = false;
    }
    // Set even if Activate then fails: the tab stays selected without an active page, and Help
    // still goes to it.
    m_active = index;
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not come back here through FrameProc.
    SendDlgItemMessageA(m_hwnd, IDC_FRAME_TABS, TCM_SETCURSEL, index, 0);
    RECT r = PageRect();
    HRESULT hr = m_pages[index].page->Activate(m_hwnd, &r, TRUE);
    m_pages[index].activated = SUCCEEDED(hr);
    return hr;
}

BOOL CPropertyFrame::ApplyEnabled() const { return IsWindowEnabled(GetDlgItem(m_hwnd, IDC_FRAME_APPLY)); }

HRESULT CPropertyFrame::Apply()
{
    if (m_closed) return E_UNEXPECTED;
    HRESULT result = S_OK;
    for (Entry& e : m_pages) {
        // Compared with S_OK because a clean page answers S_FALSE, which SUCCEEDED would also
        // accept.
        if (e.page->IsPageDirty() != S_OK) continue;
        HRESULT hr = e.page->Apply();
        // Keeps the first error but goes on, so one failing page does not stop the others from
        // applying.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // After a failure the button stays enabled for another try.
    if (SUCCEEDED(result)) EnableWindow(GetDlgItem(m_hwnd, IDC_FRAME_APPLY), FALSE);
    return result;
}

// A failed apply leaves the frame open, with the pages and their edits still there.
HRESULT CPropertyFrame::Ok()
{
    HRESULT hr = Apply();
    if (FAILED(hr)) return hr;
    Close();
    return S_OK;
}

HRESULT CPropertyFrame::Cancel()
{
    if (m_closed) return E_UNEXPECTED;
    Close();
    return S_OK;
}

HRESULT CPropertyFrame::Help()
{
    if (m_closed || m_active >= m_pages.size()) return E_UNEXPECTED;
    return m_pages[m_active].page->Help(nullptr);
}

void CPropertyFrame::Close()
{
    if (m_closed) return;
    // Set before the calls into the pages, so a nested Close returns at once. It also makes the
    // destructor's call harmless after OK or Cancel.
    m_closed = true;
    if (m_active < m_pages.size() && m_pages[m_active].activated) {
        m_pages[m_active].page->Deactivate();
        m_pages[m_active].activated = false;
    }
    // Leaving the objects lets a page with unapplied changes revert them.
    for (Entry& e : m_pages) {
        e.page->SetObjects(0, nullptr);
        // The page must not keep calling a frame that is going away.
        e.page->SetPageSite(nullptr);
    }
    m_pages.clear();
    if (m_hwnd) {
        // Removed before DestroyWindow, so the messages sent during destruction no longer reach
        // this frame.
        Frames().erase(m_hwnd);
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}

HRESULT CPropertyFrame::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CPropertyFrame::OnStatusChange(DWORD flags)
{
    // Only the dirty flag counts here; the button is disabled again by a successful Apply.
    if (flags & PROPPAGESTATUS_DIRTY) EnableWindow(GetDlgItem(m_hwnd, IDC_FRAME_APPLY), TRUE);
    return S_OK;
}

HRESULT CPropertyFrame::GetLocaleID(LCID* lcid)
{
    if (!lcid) return E_POINTER;
    *lcid = 0x0409;
    return S_OK;
}

LRESULT CPropertyFrame::FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = Frames().find(hwnd);
    CPropertyFrame* frame = it == Frames().end() ? nullptr : it->second;
    if (frame && msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        // Ok and Cancel may close the frame, which erases its map entry and destroys hwnd, so the
        // iterator and the window must not be used after them. The object itself lives on with its
        // owner.
        case IDOK: frame->Ok(); return 0;
        case IDCANCEL: frame->Cancel(); return 0;
        case IDC_FRAME_APPLY: frame->Apply(); return 0;
        case IDHELP: frame->Help(); return 0;
        default: break;
        }
    }
    if (frame && msg == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_FRAME_TABS && header->code == TCN_SELCHANGE) {
            // The control already shows the new tab by the time of this notification, so its
            // current selection is the page to activate.
            LRESULT index = SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0);
            if (index >= 0) frame->SelectTab(static_cast<size_t>(index));
        }
        return 0;
    }
    if (frame && msg == WM_CLOSE) {  // the close box cancels
        frame->Cancel();
        return 0;
    }
    if (msg == WM_HELP) return TRUE;  // the frame itself has no help of its own
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HRESULT OleCreatePropertyFrame(HWND owner, UINT, UINT, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID, DWORD, LPVOID)
{
    std::unique_ptr<CPropertyFrame> frame;
    HRESULT hr = CPropertyFrame::Create(owner, caption ? Utf16ToUtf8(caption) : std::string(), objectCount, objects,
                                        pageCount, pages, &frame);
    if (FAILED(hr)) return hr;
    // The runner drives the frame until it is done. With none installed, the frame is created and
    // then cancelled at once.
    if (Runner()) Runner()(*frame);
    // Covers a runner that returns with the frame open: unapplied changes are dropped, while those
    // already applied stay.
    if (!frame->Closed()) frame->Cancel();
    return S_OK;
}
