/*
 * Shows the filter's name, a notice and a clickable link on a property page. OnConnect copies the
 * name and builds the link while it has the filter at hand; the later handlers work from those
 * buffers alone. The link is a plain static control, so its colour, cursor and clicks are handled
 * in OnReceiveMessage. The help hook lasts from activation to deactivation.
 */
#include "pages/About.h"

#include <new>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/shell.h"
#include "resources/dialogs.h"
#include "resources/strings.h"

CUnknown* CAboutProperties::CreateInstance(IUnknown* outer, HRESULT* phr)
{
    auto* page = new (std::nothrow) CAboutProperties(outer, phr);
    // When the allocation fails the constructor never runs, so the error has to be set here.
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

CAboutProperties::CAboutProperties(IUnknown* outer, HRESULT* phr)
    : CBasePropertyPage("About", outer, IDD_ABOUT, IDS_ABOUT_TITLE)
{
    RegisterKaleidosResources();
    if (phr) *phr = S_OK;
}

HRESULT CAboutProperties::OnConnect(IUnknown* object)
{
    // The fallback name goes in first and stays when `object` is null or is no filter.
    CopyText(m_szDisplayName, sizeof(m_szDisplayName), kFallbackComponentName);
    if (object && SUCCEEDED(object->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter))) && m_pFilter) {
        GetFilterDisplayName(m_pFilter, m_szDisplayName, sizeof(m_szDisplayName));
        // Gives back the reference QueryInterface added, which leaves OnDisconnect nothing to
        // release.
        m_pFilter->Release();
    }
    m_pFilter = nullptr;
    CopyText(m_szProduct, sizeof(m_szProduct), m_szDisplayName);
    BuildAboutLink(m_szDisplayName, m_szLink, sizeof(m_szLink));
    return S_OK;
}

HRESULT CAboutProperties::OnActivate()
{
    // A page can be activated again, so hover and press start afresh.
    m_bHandShown = FALSE;
    m_bButtonDown = FALSE;
    InstallHelpHook(m_hwnd, m_szDisplayName);
    SetDlgItemTextA(m_Dlg, IDC_ABOUT_NOTICE, kNotice);
    return S_OK;
}

HRESULT CAboutProperties::OnDeactivate()
{
    RemoveHelpHook(m_hwnd);
    return S_OK;
}

INT_PTR CAboutProperties::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SHOWWINDOW:
        SetDlgItemTextA(m_Dlg, IDC_ABOUT_PRODUCT, m_szProduct);
        return 0;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(m_Dlg, IDC_ABOUT_LINK)) {
            return PaintBlueStatic(reinterpret_cast<HDC>(wParam));
        }
        break;
    case WM_SETCURSOR: {
        HWND link = GetDlgItem(m_Dlg, IDC_ABOUT_LINK);
        // The high word of lParam is the mouse message behind WM_SETCURSOR, which is how clicks on
        // the link are seen here.
        WORD mouse = HIWORD(static_cast<uintptr_t>(lParam));
        if (link && reinterpret_cast<HWND>(wParam) == link) {
            if (!m_bHandShown) {
                // The static class's own cursor would replace ours at once.
                SetClassLongPtrA(link, GCLP_HCURSOR, 0);
                // Saved once per hover; a second save would store the hand itself.
                m_hSavedCursor = SetCursor(LoadCursorA(nullptr, IDC_HAND));
                m_bHandShown = TRUE;
            }
            if (mouse == WM_LBUTTONDOWN) {
                m_bButtonDown = TRUE;
            } else if (mouse == WM_LBUTTONUP && m_bButtonDown) {
                // The link opens on release, and only if the press began on it. A press dragged
                // off and released elsewhere on the page is forgotten in the branch below.
                m_bButtonDown = FALSE;
                ShellExecuteA(nullptr, "open", m_szLink, "", "", SW_SHOW);
            }
        } else {
            if (m_bHandShown) {
                SetCursor(m_hSavedCursor);
                m_bHandShown = FALSE;
            }
            if (mouse == WM_LBUTTONUP) m_bButtonDown = FALSE;
        }
        // Marks the message as handled, so default processing does not put another cursor back.
        return TRUE;
    }
    case WM_HELP:
        ShowFilterHelp(m_szDisplayName);
        return TRUE;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
}

HRESULT CAboutProperties::GetPageInfo(PROPPAGEINFO* info)
{
    HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    return FAILED(hr) ? hr : SetPageHelpFile(info, m_szDisplayName);
}

HRESULT CAboutProperties::Help(LPCOLESTR)
{
    LaunchFilterHelp(m_szDisplayName);
    return S_OK;
}
