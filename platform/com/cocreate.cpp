/*
 * Creates COM objects by class id. CoCreateInstance asks CoGetClassObject for a class factory;
 * that call tries the built-in table first, then reads a module path from the registry, loads the
 * module and calls its DllGetClassObject. Loaded modules sit in one process-wide list, and looking
 * up, loading and unloading them all happen under one mutex. CoInitialize and CoUninitialize do
 * nothing, so the other calls need no set-up.
 */
#include "platform/com/cocreate.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/classfactory.h"
#include "platform/media/mapper.h"
#include "platform/win32/registry.h"

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

// In a listed entry getClassObject is never null, because Module turns such a library away;
// canUnloadNow may be null.
struct LoadedModule {
    std::string path;
    void* handle;
    GetClassObjectFn getClassObject;
    CanUnloadNowFn canUnloadNow;
};

std::mutex& ModulesMutex()
{
    static std::mutex m;
    return m;
}

std::vector<LoadedModule>& Modules()
{
    static std::vector<LoadedModule> modules;
    return modules;
}

template <class Fn>
Fn Symbol(void* handle, const char* name)
{
    void* p = dlsym(handle, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof p);
    // Copies the bits because C++ only conditionally supports a cast from an object pointer to a
    // function pointer. A missing symbol comes out as a null function pointer.
    std::memcpy(&fn, &p, sizeof fn);
    return fn;
}

const CFactoryTemplate kBuiltIn[] = {
    {u"Filter Mapper2", &CLSID_FilterMapper2, CFilterMapper2::CreateInstance, nullptr, nullptr},
};

HRESULT ServerPath(REFCLSID clsid, std::string* path)
{
    const std::string keyPath = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
    std::vector<BYTE> bytes;
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        bytes.resize(size);
        rc = RegQueryValueExA(key, nullptr, nullptr, &type, bytes.data(), &size);
        // The value may have shrunk between the two queries, so the size is taken again. If it
        // grew, the second query fails and the class counts as unregistered.
        bytes.resize(size);
    } else if (rc == ERROR_SUCCESS) {
        rc = ERROR_BADDB;
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    path->assign(bytes.begin(), bytes.end());
    while (!path->empty() && path->back() == '\0') path->pop_back();
    // A path with an embedded zero would name a different file than the key says.
    if (path->empty() || path->find('\0') != std::string::npos) return REGDB_E_CLASSNOTREG;
    return S_OK;
}

// The module at `path`, loading it on first use. Called with the lock held.
HRESULT Module(const std::string& path, const LoadedModule** out)
{
    for (const LoadedModule& m : Modules())
        if (m.path == path) {
            *out = &m;
            return S_OK;
        }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    LoadedModule m{path, handle, Symbol<GetClassObjectFn>(handle, "DllGetClassObject"),
                   Symbol<CanUnloadNowFn>(handle, "DllCanUnloadNow")};
    if (!m.getClassObject) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    // The pointer handed out points into the vector, so it holds only until the list next changes.
    // The caller keeps the lock while using it.
    Modules().push_back(m);
    *out = &Modules().back();
    return S_OK;
}

}  // namespace

HRESULT CoInitialize(LPVOID) { return S_OK; }
void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;

    const HRESULT builtIn = GetClassObjectFromTemplates(kBuiltIn, 1, clsid, riid, ppv);
    // The registry is consulted only on this one code, so a registered module can't replace a
    // built-in class, even when the built-in one fails.
    if (builtIn != CLASS_E_CLASSNOTAVAILABLE) return builtIn;

    std::string path;
    HRESULT hr = ServerPath(clsid, &path);
    if (FAILED(hr)) return hr;
    // Held until DllGetClassObject returns, so that CoFreeUnusedLibraries on another thread can't
    // close the module in the middle of the call.
    std::lock_guard<std::mutex> lock(ModulesMutex());
    const LoadedModule* module = nullptr;
    hr = Module(path, &module);
    if (FAILED(hr)) return hr;
    return module->getClassObject(clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    auto& modules = Modules();
    for (auto it = modules.begin(); it != modules.end();) {
        // A module that doesn't export DllCanUnloadNow is never unloaded. erase returns the next
        // entry, so only the other branch advances the iterator.
        if (it->canUnloadNow && it->canUnloadNow() == S_OK) {
            dlclose(it->handle);
            it = modules.erase(it);
        } else {
            ++it;
        }
    }
}
