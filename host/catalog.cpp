#include "host/catalog.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

#include "effects/Descriptions.h"
#include "host/errors.h"
#include "host/names.h"
#include "host/pipeline.h"
#include "platform/com/cocreate.h"

namespace kaleidos_host {

const std::vector<EffectInfo>& Effects()
{
    static const std::vector<EffectInfo> effects = [] {
        std::vector<EffectInfo> list;
        for (const kaleidos_desc::Effect* e : kaleidos_desc::kEffects)
            list.push_back({e->name, e->title, e->Clsid(), e->Iid(), e});
        std::sort(list.begin(), list.end(),
                  [](const EffectInfo& a, const EffectInfo& b) { return std::strcmp(a.name, b.name) < 0; });
        return list;
    }();
    return effects;
}

const EffectInfo& FindEffect(const std::string& name)
{
    std::vector<std::string> names;
    for (const EffectInfo& e : Effects()) names.push_back(e.name);
    const int found = MatchName(name, names);
    if (found < 0)
        throw HostError(kExitUsage, "unknown effect \"" + name + "\"; did you mean " + Closest(name, names) + "?");
    return Effects()[static_cast<size_t>(found)];
}

namespace {
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using EntryFn = HRESULT (*)();

template <class Fn>
Fn Symbol(void* handle, const char* name)
{
    void* p = ::dlsym(handle, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof p);
    std::memcpy(&fn, &p, sizeof fn);
    return fn;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The module this command was installed with (beside it, as the install lays
// them out, whatever the prefix), else the one it was built with.
std::string LocateModule()
{
    std::vector<std::string> candidates;
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string exe(self, static_cast<size_t>(n));
        candidates.push_back(exe.substr(0, exe.rfind('/') + 1) + KALEIDOS_INSTALLED_MODULE);
    }
    candidates.push_back(KALEIDOS_BUILD_MODULE);
    for (const std::string& candidate : candidates)
        if (Exists(candidate)) return candidate;
    throw HostError(kExitModule, "the module is not registered, and neither " + candidates.front() + " nor " +
                                     candidates.back() + " exists");
}

// Loaded once and kept for the life of the process: filters from it may
// live until exit.
void* ModuleHandle()
{
    static void* handle = nullptr;
    static std::string error;
    if (!handle && error.empty()) {
        const std::string path = ModulePath();
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) error = std::string("cannot load the module ") + path + ": " + ::dlerror();
    }
    if (!handle) throw HostError(kExitModule, error);
    return handle;
}
}  // namespace

const std::string& ModulePath()
{
    static const std::string path = LocateModule();
    return path;
}

void CreateFilter(const EffectInfo& effect, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    // A registered module is found through the registry, as every host finds it.
    HRESULT hr = CoCreateInstance(effect.clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    if (SUCCEEDED(hr) && *ppv) return;
    // Otherwise the module this command came with, through its class object.
    auto getClassObject = Symbol<GetClassObjectFn>(ModuleHandle(), "DllGetClassObject");
    if (!getClassObject) throw HostError(kExitModule, ModulePath() + " has no DllGetClassObject");
    IClassFactory* factory = nullptr;
    hr = getClassObject(effect.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory)
        throw HostError(kExitModule, std::string("the module has no class object for ") + effect.title + ": " +
                                         ResultText(hr));
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    if (FAILED(hr) || !*ppv)
        throw HostError(kExitModule, std::string("cannot create the ") + effect.title + " filter: " + ResultText(hr));
}

void CallModuleEntry(const char* name)
{
    auto entry = Symbol<EntryFn>(ModuleHandle(), name);
    if (!entry) throw HostError(kExitModule, ModulePath() + " has no " + name);
    const HRESULT hr = entry();
    if (FAILED(hr)) throw HostError(kExitModule, std::string(name) + " of " + ModulePath() + " failed: " + ResultText(hr));
}

}  // namespace kaleidos_host
