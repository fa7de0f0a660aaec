/*
 * Finds the module that holds the effect classes, creates objects from it and calls its entry
 * points, and turns result codes into words for the errors thrown on the way. CreateObject tries
 * the registry first and falls back to the module file, while CallModuleEntry goes straight to the
 * file. Both reach the file through ResolveModulePath, LoadModule and Symbol in that order, and
 * share the process-wide table of handles that LoadModule keeps. Their failures are thrown as
 * Error, with ResultText wording the result codes.
 */
#include "sdk/src/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "kaleidos/host.h"
#include "platform/com/cocreate.h"

namespace kaleidos_sdk {
using namespace kaleidos;

std::string ResultText(HRESULT hr)
{
    struct Known {
        const char* name;
        const char* words;
    };
    // The keys are unsigned because HRESULT is a signed type and failure codes have the top bit
    // set; the lookup below casts the same way. An entry with a null name has words but no symbol
    // to print.
    static const std::map<uint32_t, Known> known = {
        {0x80004001u, {"E_NOTIMPL", "not implemented"}},
        {0x80004002u, {"E_NOINTERFACE", "the interface is not offered"}},
        {0x80004003u, {"E_POINTER", "a pointer is missing"}},
        {0x80004005u, {"E_FAIL", "unspecified failure"}},
        {0x8000FFFFu, {"E_UNEXPECTED", "the call came at an unexpected time"}},
        {0x80070005u, {"E_ACCESSDENIED", "permission denied"}},
        {0x80070003u, {nullptr, "a directory on the path is missing"}},
        {0x80070013u, {nullptr, "the file system is read-only"}},
        {0x80070070u, {nullptr, "the disk is full"}},
        {0x800700DFu, {nullptr, "the file is too large"}},
        {0x8007000Eu, {"E_OUTOFMEMORY", "out of memory"}},
        {0x80070057u, {"E_INVALIDARG", "an argument is not valid"}},
        {0x80040111u, {"CLASS_E_CLASSNOTAVAILABLE", "the module has no such class"}},
        {0x80040154u, {"REGDB_E_CLASSNOTREG", "the class is not registered"}},
        {0x800401F8u, {"CO_E_DLLNOTFOUND", "the registered module file cannot be loaded"}},
        {0x80030002u, {"STG_E_FILENOTFOUND", "the file does not exist"}},
        {0x80030003u, {"STG_E_PATHNOTFOUND", "the path does not exist"}},
        {0x8003001Du, {"STG_E_WRITEFAULT", "the file cannot be written"}},
        {0x8003001Eu, {"STG_E_READFAULT", "the file cannot be read"}},
        {0x80040200u, {"VFW_E_INVALIDMEDIATYPE", "the media type is not valid"}},
        {0x80040209u, {"VFW_E_NOT_CONNECTED", "the pins are not connected"}},
        {0x8004020Au, {"VFW_E_NO_ALLOCATOR", "no sample allocator"}},
        {0x80040211u, {"VFW_E_NOT_COMMITTED", "the allocator is not committed"}},
        {0x80040217u, {"VFW_E_CANNOT_CONNECT", "the pins cannot connect"}},
        {0x80040227u, {"VFW_E_WRONG_STATE", "the filter is not streaming"}},
        {0x8004022Au, {"VFW_E_TYPE_NOT_ACCEPTED", "the video type is not accepted"}},
        {0x80040241u, {"VFW_E_INVALID_MEDIA_TYPE", "the media type is not valid"}},
    };
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    auto it = known.find(static_cast<uint32_t>(hr));
    // A code outside the table still gives usable text, such as "result 0x80001234".
    if (it == known.end()) return std::string("result ") + code;
    // 0x80070070 comes out as "the disk is full (0x80070070)".
    if (!it->second.name) return std::string(it->second.words) + " (" + code + ")";
    return std::string(it->second.words) + " (" + it->second.name + ", " + code + ")";
}

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using EntryFn = HRESULT (*)();

// Copies the bits of dlsym's object pointer into a function pointer of the same size. A missing
// symbol stays null, so callers must test the result.
template <class Fn>
Fn Symbol(void* handle, const char* name)
{
    void* p = ::dlsym(handle, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof p);
    std::memcpy(&fn, &p, sizeof fn);
    return fn;
}

bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The directory of this library, as it was loaded.
std::string LibraryDirectory()
{
    Dl_info info{};
    // The address of this very function lets dladdr tell which loaded file contains it, wherever
    // that file was installed.
    if (!::dladdr(reinterpret_cast<const void*>(&LibraryDirectory), &info) || !info.dli_fname) return {};
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

// Modules once loaded stay for the life of the process: their objects may
// live until exit.
void* LoadModule(const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    // Held through dlopen too, so two threads asking for one path load it once. A failed load is
    // not recorded, and the next call tries again.
    std::lock_guard<std::mutex> g(mutex);
    auto it = loaded.find(path);
    if (it != loaded.end()) return it->second;
    // RTLD_NOW makes an unresolved function fail here, where it becomes an Error, and not at some
    // later call. RTLD_LOCAL keeps the module's symbols from satisfying those of libraries loaded
    // later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw Error("cannot load the module " + path + ": " + (why ? why : "unknown reason"));
    }
    loaded.emplace(path, handle);
    return handle;
}

}  // namespace

std::string ResolveModulePath(const std::string& path)
{
    // A given path is returned unchecked; if it is wrong, LoadModule reports it.
    if (!path.empty()) return path;
    const std::string installed = LibraryDirectory() + "/" + KALEIDOS_INSTALLED_MODULE;
    if (Readable(installed)) return installed;
    const std::string built = KALEIDOS_BUILD_MODULE;
    if (Readable(built)) return built;
    throw Error("the module is not registered, and neither " + installed + " nor " + built + " exists");
}

void CreateObject(const GUID& clsid, REFIID riid, void** ppv, const std::string& modulePath, const std::string& what)
{
    *ppv = nullptr;
    // A registered module is found through the registry, as every host finds it.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
    // Success with a null pointer counts as failure too. Whatever the registry's reason was, the
    // file is tried next and that result code is overwritten.
    if (SUCCEEDED(hr) && *ppv) return;
    *ppv = nullptr;
    const std::string path = ResolveModulePath(modulePath);
    auto getClassObject = Symbol<GetClassObjectFn>(LoadModule(path), "DllGetClassObject");
    if (!getClassObject) throw Error(path + " is not a module: it has no DllGetClassObject");
    IClassFactory* factory = nullptr;
    hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) throw Error("the module " + path + " has no class for " + what + ": " + ResultText(hr), hr);
    hr = factory->CreateInstance(nullptr, riid, ppv);
    // Released before the result is looked at, so the throw below cannot leak the factory.
    factory->Release();
    if (FAILED(hr) || !*ppv) {
        *ppv = nullptr;
        throw Error("cannot create " + what + ": " + ResultText(hr), hr);
    }
}

void CallModuleEntry(const std::string& modulePath, const char* entry)
{
    const std::string path = ResolveModulePath(modulePath);
    auto fn = Symbol<EntryFn>(LoadModule(path), entry);
    if (!fn) throw Error(path + " is not a module: it has no " + entry);
    const HRESULT hr = fn();
    if (FAILED(hr)) throw Error(std::string(entry) + " of " + path + " failed: " + ResultText(hr), hr);
}

}  // namespace kaleidos_sdk
