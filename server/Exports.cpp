// The module's four exported functions, the only symbols libkaleidos.so
// exports (server/CMakeLists.txt compiles this file with default visibility
// and the version script hides everything else).
#include "frame/Trace.h"
#include "platform/com/classfactory.h"
#include "server/Exports.h"
#include "server/Module.h"
#include "server/Registration.h"
#include "server/Templates.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ModuleUsable()) {
        if (ppv) *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetClassObjectFromTemplates(g_Templates.data(), g_cTemplates, clsid, riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow()
{
    const HRESULT hr = CanUnloadModule();
    if (hr == S_OK) CloseTrace();
    return hr;
}

extern "C" HRESULT DllRegisterServer()
{
    if (!ModuleUsable()) return E_OUTOFMEMORY;
    return RegisterServer();
}

extern "C" HRESULT DllUnregisterServer()
{
    if (!ModuleUsable()) return E_OUTOFMEMORY;
    return UnregisterServer();
}
