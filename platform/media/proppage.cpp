/*
 * Runs a dialog-based COM property page through its life: a site is set, one object is connected,
 * a child dialog is made and shown, and edits are applied. Show and Move depend on m_hwnd, which
 * Activate sets and Deactivate clears, so they refuse to run outside that span. DialogProc finds
 * the page again through a pointer stored in the dialog and passes messages to a hook. Dialogs and
 * titles come from one resource instance shared by the pages.
 */
#include "platform/media/proppage.h"

#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/taskmem.h"

namespace {

HINSTANCE& Resources()
{
    static HINSTANCE instance = nullptr;
    return instance;
}

// Serves the probe dialog in GetPageInfo. It handles nothing, so measuring does not reach
// OnReceiveMessage or change m_Dlg.
INT_PTR MeasureProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A task-memory copy of the UTF-8 text as wide text; null when out of memory.
LPOLESTR TaskWide(const char* text)
{
    std::u16string wide = Utf8ToUtf16(text ? text : "");
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out) return nullptr;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    return out;
}

}  // namespace

void SetPropertyPageResources(HINSTANCE instance) { Resources() = instance; }
HINSTANCE PropertyPageResources() { return Resources(); }

CBasePropertyPage::CBasePropertyPage(const char* name, IUnknown* outer, int dialogId, int titleId)
    : CUnknown(name, outer), m_TitleId(titleId), m_DialogId(dialogId)
{
}

CBasePropertyPage::~CBasePropertyPage()
{
    // Covers a page that goes without Deactivate. The derived part is already destroyed, so
    // messages sent while the window closes reach the base OnReceiveMessage.
    if (m_hwnd) DestroyWindow(m_hwnd);
}

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

ULONG CBasePropertyPage::NonDelegatingRelease()
{
    LONG left = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return static_cast<ULONG>(left > 0 ? left : 0);
    // Keep the object alive through its own clean-up calls.
    m_cRef.store(1);
    // Both calls come before the delete so that OnDisconnect still reaches a derived override;
    // from the base destructor it would end in the base version. The count of 1 set above lets a
    // balanced AddRef and Release inside them pass without a second delete.
    SetPageSite(nullptr);
    SetObjects(0, nullptr);
    delete this;
    return 0;
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site)
{
    if (site) {
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = site;
        m_pPageSite->AddRef();
    } else {
        if (!m_pPageSite) return E_UNEXPECTED;
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

HRESULT CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (!rect) return E_POINTER;
    if (m_hwnd) return E_UNEXPECTED;
    // The page travels as the init parameter, so DialogProc can serve WM_INITDIALOG while m_hwnd
    // is still null; only m_Dlg is set by then.
    m_hwnd = CreateDialogParamA(Resources(), MAKEINTRESOURCEA(static_cast<UINT>(m_DialogId)), parent, DialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (!m_hwnd) return E_OUTOFMEMORY;
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT CBasePropertyPage::Deactivate()
{
    if (!m_hwnd) return E_UNEXPECTED;
    OnDeactivate();
    // m_hwnd is cleared first, so a Show or Move made during destruction gets E_UNEXPECTED, while
    // m_Dlg keeps its value until DestroyWindow returns.
    HWND hwnd = m_hwnd;
    m_hwnd = nullptr;
    DestroyWindow(hwnd);
    m_Dlg = nullptr;
    return S_OK;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info) return E_POINTER;
    char title[256];
    LoadStringA(Resources(), static_cast<UINT>(m_TitleId), title, sizeof(title));
    info->cb = sizeof(PROPPAGEINFO);
    // The title is task memory, which the caller frees.
    info->pszTitle = TaskWide(title);
    if (!info->pszTitle) return E_OUTOFMEMORY;
    info->size = kFallbackSize;
    HWND probe = CreateDialogParamA(Resources(), MAKEINTRESOURCEA(static_cast<UINT>(m_DialogId)), GetDesktopWindow(),
                                    MeasureProc, 0);
    if (probe) {
        RECT r{};
        GetWindowRect(probe, &r);
        info->size = SIZE{r.right - r.left, r.bottom - r.top};
        DestroyWindow(probe);
    }
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects)
{
    if (count == 1) {
        if (!objects || !objects[0]) return E_POINTER;
        m_bObjectSet = TRUE;
        return OnConnect(objects[0]);
    }
    if (count == 0) {
        m_bObjectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT cmdShow)
{
    if (!m_hwnd) return E_UNEXPECTED;
    if (cmdShow != SW_SHOW && cmdShow != SW_SHOWNORMAL && cmdShow != SW_HIDE) return E_INVALIDARG;
    ShowWindow(m_hwnd, static_cast<int>(cmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT CBasePropertyPage::Move(LPCRECT rect)
{
    if (!rect) return E_POINTER;
    if (!m_hwnd) return E_UNEXPECTED;
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT CBasePropertyPage::Apply()
{
    if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    HRESULT hr = OnApplyChanges();
    // A failed OnApplyChanges leaves the page dirty, so the next Apply tries again.
    if (SUCCEEDED(hr)) m_bDirty = FALSE;
    return hr;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

INT_PTR CBasePropertyPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        auto* page = reinterpret_cast<CBasePropertyPage*>(lParam);
        if (!page) return TRUE;
        page->m_Dlg = hwnd;
        return page->OnReceiveMessage(hwnd, msg, wParam, lParam);
    }
    // Set by this procedure at WM_INITDIALOG; nothing else writes it.
    auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no pointer yet and get the
    // default handling.
    if (!page) return FALSE;
    return page->OnReceiveMessage(hwnd, msg, wParam, lParam);
}
