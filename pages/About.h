// CAboutProperties: the About page every filter lists after its effect page.
#pragma once
#include "pages/Help.h"
#include "platform/media/proppage.h"

// A page with nothing to edit: applying and disconnecting just succeed. Its texts sit in fixed
// buffers filled in OnConnect, so they outlast the filter reference.
class CAboutProperties : public CBasePropertyPage {
public:
    // The maker's notice shown at activation (control 5245).
    static constexpr const char* kNotice = "Kaleidos video effects, made by the Kaleidos project.";

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);
    CAboutProperties(IUnknown* outer, HRESULT* phr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override { return S_OK; }
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override { return S_OK; }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT Help(LPCOLESTR helpDir) override;

    const char* DisplayName() const { return m_szDisplayName; }
    const char* Link() const { return m_szLink; }

private:
    IBaseFilter* m_pFilter = nullptr;  // held only during OnConnect
    // The cursor the hand replaced; meaningful only while m_bHandShown is set.
    HCURSOR m_hSavedCursor = nullptr;
    BOOL m_bHandShown = FALSE;
    // Set while a left press that began on the link is still pending.
    BOOL m_bButtonDown = FALSE;
    // A copy of the display name, put into the dialog when the page is shown.
    char m_szProduct[kTextBufferSize] = {};
    char m_szDisplayName[kTextBufferSize] = {};
    char m_szLink[kTextBufferSize] = {};
};
