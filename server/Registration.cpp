/*
 * Writes the module into the platform's registration and takes it out again. Registering creates
 * the module's own filter category first, then registers the template table, enters each filter in
 * that category, and finishes with the type library and the version values. A failed mapper call
 * ends the run before those last two steps. Both directions walk the same template table, so a
 * class added there is picked up here without further change.
 */
#include "server/Registration.h"

#include <cstdio>

#include "frame/ModuleIds.h"
#include "frame/Trace.h"
#include "platform/com/bstr.h"
#include "platform/com/cocreate.h"
#include "platform/com/typelib.h"
#include "platform/media/mapper.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/registry.h"
#include "server/Module.h"
#include "server/Templates.h"

namespace {

// Pages sit in the same table with a null setup pointer, so this test keeps them out of the filter
// category.
bool IsFilter(const CFactoryTemplate& t) { return t.m_pAMovieSetup_Filter && t.m_lpfnNew; }

void SetStringValue(HKEY key, const char* name, const char* text, DWORD bytes)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

void WriteVersionValues()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kVersionKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // REG_SZ sizes count the terminating null: "Release" is 7 + 1 = 8 bytes and "2.0" is 3 + 1 =
    // 4.
    SetStringValue(key, "Version", "Release", 8);
    SetStringValue(key, "VersionNumber", "2.0", 4);
    RegCloseKey(key);
}

// Removed from the hive registration wrote them to, so an uninstall leaves
// no stale version behind.
void DeleteVersionValues()
{
    HKEY key = nullptr;
    // Opens and does not create, so unregistering a module that was never registered leaves no
    // empty key behind.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kVersionKeyPath, 0, KEY_SET_VALUE | DELETE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, "Version");
    RegDeleteValueA(key, "VersionNumber");
    RegCloseKey(key);
}

void ShowError(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK); }

}  // namespace

HRESULT RegisterTypeLibrary(const std::string& path, bool showMessages)
{
    const std::u16string widePath = Utf8ToUtf16(path);
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLib(widePath.c_str(), &lib);
    if (FAILED(hr)) {
        TraceLog("\nQ_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        if (showMessages) {
            char text[260];
            // snprintf cuts the message at 259 characters plus the null, so a long path is
            // shortened and cannot overrun the buffer.
            std::snprintf(text, sizeof text, "Failed %s to register type library: %s", ResultCodeText(hr).c_str(),
                          path.c_str());
            ShowError(text);
        }
        return hr;
    }
    hr = RegisterTypeLib(lib, widePath.c_str(), nullptr);
    if (FAILED(hr)) {
        TraceLog("\nQ_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        if (showMessages) {
            char text[260];
            std::snprintf(text, sizeof text, "Failed to register type library: %s", path.c_str());
            ShowError(text);
        }
    }
    // Reached with or without a registration error, so the loaded library is released on both ways
    // out.
    lib->Release();
    return hr;
}

HRESULT RegisterServer()
{
    IFilterMapper2* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    hr = mapper->CreateCategory(CLSID_QWMMVideoProcessorsCategory, kFilterMerit, kCategoryName);
    if (FAILED(hr)) {
        mapper->Release();
        return hr;
    }

    const std::string path = ModulePath();
    // Kept apart from hr because the type library and version values are still written when the
    // templates fail, and the caller must get this result.
    const HRESULT result = RegisterTemplates(g_Templates.data(), g_cTemplates, path, TRUE);
    if (SUCCEEDED(result)) {
        // In the module's own category the filters carry no pins.
        const REGFILTER2 rf{1, kFilterMerit, 0, nullptr};
        for (const CFactoryTemplate& t : g_Templates) {
            if (!IsFilter(t)) continue;
            // The class id in text form is the instance name, which keeps the filters' entries in
            // the category distinct.
            const std::u16string instance = Utf8ToUtf16(GuidToString(*t.m_ClsID));
            IMoniker* moniker = nullptr;
            hr = mapper->RegisterFilter(*t.m_ClsID, t.m_Name, &moniker, &CLSID_QWMMVideoProcessorsCategory,
                                        instance.c_str(), &rf);
            if (moniker) moniker->Release();
            if (FAILED(hr)) {
                mapper->Release();
                return hr;
            }
        }
    }
    mapper->Release();

    // The result is dropped: a type library failure is traced and shown, but does not make the
    // registration fail.
    RegisterTypeLibrary(path, true);
    WriteVersionValues();
    return result;
}

HRESULT UnregisterServer()
{
    // Only the category entries depend on this result; the version values and the type library are
    // removed either way.
    const HRESULT result = RegisterTemplates(g_Templates.data(), g_cTemplates, ModulePath(), FALSE);
    IFilterMapper2* mapper = nullptr;
    if (SUCCEEDED(result) && SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)))) {
        for (const CFactoryTemplate& t : g_Templates)
            if (t.m_pAMovieSetup_Filter) mapper->UnregisterFilter(&CLSID_QWMMVideoProcessorsCategory, nullptr, *t.m_ClsID);
        mapper->Release();
    }
    DeleteVersionValues();
    UnRegisterTypeLib(LIBID_QMVKaleidosLib, 1, 0, 0, SYS_WIN32);
    return result;
}
