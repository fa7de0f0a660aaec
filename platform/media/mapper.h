// The filter mapper (IFilterMapper2) over the registry, with the records kept
// where a Windows mapper keeps them:
//   HKCR\CLSID\{CLSID_ActiveMovieCategories}\Instance\{category}
//       FriendlyName, CLSID, Merit                          (a category)
//   HKCR\CLSID\{category}\Instance\{instance name or filter CLSID}
//       FriendlyName, CLSID, Merit, FilterData              (a filter in it)
// FilterData is this mapper's own binary form of the merit and the pins; the
// category enumeration below reads it back.
#pragma once
#include <string>
#include <vector>

#include "platform/com/classfactory.h"
#include "platform/media/interfaces.h"

inline constexpr CLSID CLSID_FilterMapper2{0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr IID IID_IFilterMapper2{0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
// The category of categories, and the default one filters go to without a category.
inline constexpr CLSID CLSID_ActiveMovieCategories{0xDA4E3DA0, 0xD07D, 0x11D0, {0xBD, 0x50, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_LegacyAmFilterCategory{0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};

inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct REGFILTERPINS {
    LPCWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    LPCWSTR strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

// Version 1 only: a pin table of REGFILTERPINS.
struct REGFILTER2 {
    DWORD dwVersion;
    DWORD dwMerit;
    ULONG cPins;
    const REGFILTERPINS* rgPins;
};

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    LPCWSTR strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

// Pin flags as the records keep them.
inline constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
inline constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
inline constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
inline constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;

// The mapper returns no monikers; the type exists for the signature.
class IMoniker : public IUnknown {
protected:
    ~IMoniker() = default;
};
class IEnumMoniker;
struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

class IFilterMapper2 : public IUnknown {
public:
    virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
    virtual HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                   LPCOLESTR instance, const REGFILTER2* data) = 0;
    // Not offered: graph building by merit and type is not part of this platform.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** filters, DWORD flags, BOOL exactMatch, DWORD merit,
                                        BOOL inputNeeded, DWORD inputTypes, const GUID* inputTypeList,
                                        const REGPINMEDIUM* mediumIn, const CLSID* pinCategoryIn, BOOL render,
                                        BOOL outputNeeded, DWORD outputTypes, const GUID* outputTypeList,
                                        const REGPINMEDIUM* mediumOut, const CLSID* pinCategoryOut) = 0;

protected:
    ~IFilterMapper2() = default;
};

class CFilterMapper2 : public CUnknown, public IFilterMapper2 {
public:
    CFilterMapper2(IUnknown* outer, HRESULT* phr);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override;
    HRESULT RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                           LPCOLESTR instance, const REGFILTER2* data) override;
    HRESULT EnumMatchingFilters(IEnumMoniker** filters, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD, const GUID*,
                                const REGPINMEDIUM*, const CLSID*) override;
};

// ---- Reading the records back ----------------------------------------------

struct RegisteredPinType {
    GUID major;
    GUID minor;
};

struct RegisteredPin {
    std::u16string name;
    DWORD flags = 0;  // REG_PINFLAG_B_*
    DWORD instances = 0;
    CLSID connectsToFilter = CLSID_NULL;
    std::u16string connectsToPin;
    std::vector<RegisteredPinType> types;
};

struct RegisteredFilter {
    std::string instance;  // the key name under the category
    std::u16string name;
    CLSID clsid = CLSID_NULL;
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};

struct RegisteredCategory {
    std::u16string name;
    DWORD merit = 0;
};

// Every filter of the category, in key-name order; a category without filters
// gives an empty list and S_OK. A record that cannot be read gives
// HRESULT_FROM_WIN32(ERROR_BADDB) and no list.
HRESULT EnumerateCategoryFilters(REFCLSID category, std::vector<RegisteredFilter>* filters);
// The category's own record; 0x80070002 when it was never created.
HRESULT QueryCategory(REFCLSID category, RegisteredCategory* info);

// ---- The registration routine over a factory-template table ------------------

// Register: for each template, HKCR\CLSID\{CLSID} with the display name and
// InprocServer32 = modulePath, ThreadingModel "Both"; then each template with
// filter setup data is registered afresh in the default category. Unregister:
// each filter leaves the default category, then every template's class key
// goes. Templates without a creation function are not registered (they are
// still removed). Returns the first failure.
HRESULT RegisterTemplates(const CFactoryTemplate* templates, int count, const std::string& modulePath,
                          BOOL registering);
