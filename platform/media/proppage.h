// CBasePropertyPage: the IPropertyPage plumbing a page builds on (page site,
// dialog from the page's template, show, move, dirty flag, apply gate) and the
// six hooks it calls.
#pragma once
#include "platform/com/proppages.h"
#include "platform/win32/dialog.h"

// The instance whose resources hold the pages' dialogs and titles.
void SetPropertyPageResources(HINSTANCE instance);
HINSTANCE PropertyPageResources();

class CBasePropertyPage : public IPropertyPage, public CUnknown {
public:
    CBasePropertyPage(const char* name, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release leaves the site and the objects before the page goes.
    ULONG NonDelegatingRelease() override;

    // IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT cmdShow) override;
    HRESULT Move(LPCRECT rect) override;
    HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR helpDir) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG* msg) override { return E_NOTIMPL; }

    // The hooks, in slot order.
    virtual HRESULT OnConnect(IUnknown* object) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    static constexpr SIZE kFallbackSize{340, 150};

protected:
    static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    IPropertyPageSite* m_pPageSite = nullptr;
    HWND m_hwnd = nullptr;  // the page window
    HWND m_Dlg = nullptr;   // the same window as the dialog procedure saw it
    BOOL m_bDirty = FALSE;
    int m_TitleId;
    int m_DialogId;
    BOOL m_bObjectSet = FALSE;
};
