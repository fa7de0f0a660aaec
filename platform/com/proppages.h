// ISpecifyPropertyPages (the property pages an object names), IPropertyPage
// and its site, as a property frame and its pages speak them.
#pragma once
#include "platform/com/unknown.h"
#include "platform/win32/window.h"

// GetPages fills this in; cElems counts the ids at pElems, not bytes.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // task memory, freed by the caller
};

// The three interface ids in this header differ only in the last byte of Data1: 8B, 8C and 8D.
inline constexpr IID IID_ISpecifyPropertyPages{0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

class ISpecifyPropertyPages : public IUnknown {
public:
    virtual HRESULT GetPages(CAUUID* pages) = 0;

protected:
    // Protected, so outside code can't delete an object through this interface; holders give up
    // their reference with Release.
    ~ISpecifyPropertyPages() = default;
};

inline constexpr IID IID_IPropertyPageSite{0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyPage{0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// The status values are separate bits, so one flags argument to OnStatusChange can carry several:
// 0x1 | 0x2 is 0x3.
inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;      // task memory, freed by the caller
    SIZE size;              // pixels
    LPOLESTR pszDocString;  // task memory or null
    LPOLESTR pszHelpFile;   // task memory or null
    DWORD dwHelpContext;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

class IPropertyPageSite : public IUnknown {
public:
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
    virtual HRESULT GetLocaleID(LCID* lcid) = 0;
    virtual HRESULT GetPageContainer(IUnknown** container) = 0;
    virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

protected:
    ~IPropertyPageSite() = default;
};

class IPropertyPage : public IUnknown {
public:
    // The order of these methods fixes the vtable layout, so moving or inserting one breaks pages
    // and frames that were built separately.
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT Show(UINT cmdShow) = 0;
    virtual HRESULT Move(LPCRECT rect) = 0;
    // By COM convention the answer is S_OK for changed and S_FALSE for unchanged. Both pass
    // SUCCEEDED, so compare with S_OK.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR helpDir) = 0;
    virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

protected:
    ~IPropertyPage() = default;
};
