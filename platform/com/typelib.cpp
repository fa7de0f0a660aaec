/*
 * Serves type information from static descriptions and records libraries in the registry.
 * LoadTypeLib looks up a module path in a mutex-guarded table of embedded descriptions and wraps
 * the one it finds in a CTypeLib, which hands out CTypeInfo objects that point into the same
 * description. CTypeInfo::Invoke picks a member by DISPID and kind, converts the arguments to the
 * declared types and calls the member's bound invoker. RegisterTypeLib writes the library and
 * interface keys, and UnRegisterTypeLib reads the recorded path back to load the library and find
 * which interface keys to remove.
 */
#include "platform/com/typelib.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <optional>

#include "platform/win32/registry.h"

namespace {
// Folds case for A to Z only, so the result does not depend on the locale. The bytes of a are
// compared one to one with the UTF-16 units of b, which matches names made of ASCII characters.
bool SameNameNoCase(const std::string& a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = static_cast<unsigned char>(a[i]);
        char16_t y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

class CTypeLib;

// Holds a counted reference to its library and plain pointers into the description, which it never
// frees.
class CTypeInfo final : public CSimpleUnknown<ITypeInfo, IID_ITypeInfo> {
public:
    CTypeInfo(CTypeLib* lib, const TypeDesc* desc, UINT index);
    ~CTypeInfo() override;


    HRESULT GetTypeAttr(TYPEATTR** attr) override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override;
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override;
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
    // Pairs with GetFuncDesc, which allocates the parameter types as a separate array; both parts
    // must go, the array first while desc can still be read.
    void ReleaseFuncDesc(FUNCDESC* desc) override
    {
        if (!desc) return;
        delete[] desc->paramTypes;
        delete desc;
    }
    const TypeDesc* Describe() override { return m_desc; }

private:
    // A property's get and put can share one DISPID, so the kind is needed to tell them apart.
    const MemberDesc* Find(MEMBERID memid, MemberKind kind) const
    {
        for (const auto& m : m_desc->members)
            if (m.dispid == memid && m.kind == kind) return &m;
        return nullptr;
    }

    // Counted by hand: the constructor adds the reference and the destructor releases it.
    CTypeLib* m_lib;
    const TypeDesc* m_desc;
    UINT m_index;
};

class CTypeLib final : public CSimpleUnknown<ITypeLib, IID_ITypeLib> {
public:
    explicit CTypeLib(const TypeLibDesc* desc) : m_desc(desc) {}


    UINT GetTypeInfoCount() override { return static_cast<UINT>(m_desc->types.size()); }
    // The index is passed on so that the type info can later report its place through
    // GetContainingTypeLib.
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index >= m_desc->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = new (std::nothrow) CTypeInfo(this, &m_desc->types[index], index);
        return *info ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        // Enumerations carry no identifier of their own.
        if (guid == GUID_NULL) return TYPE_E_ELEMENTNOTFOUND;
        // The first type with this identifier wins; GetTypeInfo then does the allocation and sets
        // the out pointer.
        for (UINT i = 0; i < m_desc->types.size(); ++i)
            if (m_desc->types[i].guid == guid) return GetTypeInfo(i, info);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        const std::string* n = &m_desc->name;
        const std::string* h = &m_desc->help;
        // A negative index asks about the library itself, and 0 or more about that type. The cast
        // to size_t below is made only after this test, so it cannot turn a negative number into a
        // huge one.
        if (index >= 0) {
            if (static_cast<size_t>(index) >= m_desc->types.size()) return TYPE_E_ELEMENTNOTFOUND;
            n = &m_desc->types[static_cast<size_t>(index)].name;
            h = &m_desc->types[static_cast<size_t>(index)].help;
        }
        // Each output is optional. The strings are new BSTRs that the caller frees.
        if (name) *name = BstrFromUtf8(*n);
        if (doc) *doc = BstrFromUtf8(*h);
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    const TypeLibDesc* Describe() override { return m_desc; }

private:
    const TypeLibDesc* m_desc;
};

CTypeInfo::CTypeInfo(CTypeLib* lib, const TypeDesc* desc, UINT index) : m_lib(lib), m_desc(desc), m_index(index)
{
    // Keeps the library alive for as long as one of its type infos is, even after the client
    // releases the library.
    m_lib->AddRef();
}

CTypeInfo::~CTypeInfo() { m_lib->Release(); }

// The caller returns the structure through ReleaseTypeAttr. For a coclass, cImplTypes counts the
// implemented interfaces; for other kinds it is 1 with a base and 0 without. The version comes
// from the library, as a type has none of its own.
HRESULT CTypeInfo::GetTypeAttr(TYPEATTR** attr)
{
    if (!attr) return E_POINTER;
    const TypeLibDesc* lib = m_lib->Describe();
    *attr = new (std::nothrow) TYPEATTR{m_desc->guid,
                                        m_desc->kind,
                                        static_cast<WORD>(m_desc->members.size()),
                                        static_cast<WORD>(m_desc->values.size()),
                                        static_cast<WORD>(m_desc->kind == TypeKind::CoClass ? m_desc->implemented.size()
                                                                                            : (m_desc->base ? 1 : 0)),
                                        lib->major,
                                        lib->minor};
    return *attr ? S_OK : E_OUTOFMEMORY;
}

// The index is a position in the member list, not a DISPID. The result goes back through
// ReleaseFuncDesc.
HRESULT CTypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc)
{
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (index >= m_desc->members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const MemberDesc& m = m_desc->members[index];
    // One slot more than needed, so the array has an element even for a member without parameters.
    // The extra slot is not filled in; cParams gives the valid length.
    auto* types = new (std::nothrow) VARTYPE[m.params.size() + 1];
    if (!types) return E_OUTOFMEMORY;
    for (size_t i = 0; i < m.params.size(); ++i) types[i] = m.params[i].vt;
    *desc = new (std::nothrow) FUNCDESC{m.dispid, m.kind, static_cast<SHORT>(m.params.size()), m.resultType, types};
    if (!*desc) {
        // Nothing else refers to the array yet, so it has to be freed here.
        delete[] types;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Returns the member's name followed by its parameter names, cut off at maxNames. For a method
// with two parameters and maxNames 2, the caller gets the method name and the first parameter, and
// count is 2.
HRESULT CTypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count)
{
    if (!names || !count) return E_POINTER;
    *count = 0;
    const MemberDesc* m = nullptr;
    for (const auto& candidate : m_desc->members)
        if (candidate.dispid == memid) {
            // A put is only a provisional match: the search goes on, and a get or method with the
            // same DISPID replaces it. With a put listed before its get, the get is chosen, so its
            // index parameter can be named.
            m = &candidate;
            if (candidate.kind != MemberKind::PropertyPut) break;
        }
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames == 0) return S_OK;
    names[(*count)++] = BstrFromUtf8(m->name);
    // A put's value has no name of its own, as in the platform's libraries.
    if (m->kind != MemberKind::PropertyPut)
        for (const auto& p : m->params)
            if (*count < maxNames) names[(*count)++] = BstrFromUtf8(p.name);
    return S_OK;
}

// The first name is the member and the rest are its parameters, whose ids are their zero-based
// positions in declared order. For a method with parameters x and y, asking for the method and y
// gives its DISPID and 1.
HRESULT CTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids)
{
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    // Set up front, so that names left unresolved read as DISPID_UNKNOWN on the failure returns
    // below as well.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const std::u16string_view wanted(names[0]);
    const MemberDesc* found = nullptr;
    // The first member with the name decides. When a get and a put share it, parameter names are
    // looked up in whichever is listed first.
    for (const auto& m : m_desc->members)
        if (SameNameNoCase(m.name, wanted)) {
            found = &m;
            break;
        }
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->dispid;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        bool ok = false;
        // A null name skips the search and counts as unknown.
        for (size_t p = 0; names[i] && p < found->params.size(); ++p)
            if (SameNameNoCase(found->params[p].name, names[i])) {
                ids[i] = static_cast<MEMBERID>(p);
                ok = true;
            }
        // The loop carries on after a miss, so the other parameters still get their ids though the
        // call as a whole fails.
        if (!ok) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// Works in four steps: choose the member from memid and flags, check the argument count, convert
// the arguments into declared order, then call the invoker. Arguments must match the parameters
// exactly in number, as there are no optional ones. The exception info is left untouched.
HRESULT CTypeInfo::Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO*, UINT* argErr)
{
    if (!instance || !params) return E_INVALIDARG;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    const MemberDesc* m = nullptr;
    // Either put flag selects the put path, and any get or method flags given with it are then
    // ignored.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put) {
        m = Find(memid, MemberKind::PropertyPut);
        // A put names its value DISPID_PROPERTYPUT and nothing else.
        if (m && (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return params->cNamedArgs == 0 ? DISP_E_PARAMNOTOPTIONAL : DISP_E_PARAMNOTFOUND;
    } else {
        // With both get and method flags set, which callers use when they cannot tell the two
        // apart, a property get is tried before a method.
        if (flags & DISPATCH_PROPERTYGET) m = Find(memid, MemberKind::PropertyGet);
        if (!m && (flags & DISPATCH_METHOD)) {
            m = Find(memid, MemberKind::Method);
            if (!m) m = Find(memid, MemberKind::PropertyGet);  // a get may be called as a method
        }
        if (m && params->cNamedArgs) return DISP_E_NONAMEDARGS;
    }
    // Comes after the named-argument checks, which apply only once a member has been found.
    if (!m) return DISP_E_MEMBERNOTFOUND;

    const UINT n = static_cast<UINT>(m->params.size());
    if (params->cArgs < n) return DISP_E_PARAMNOTOPTIONAL;
    if (params->cArgs > n) return DISP_E_BADPARAMCOUNT;

    // rgvarg holds the arguments last first.
    VARIANT converted[8];
    // Must precede the loops below, since converted has room for 8 arguments.
    if (n > 8) return DISP_E_BADPARAMCOUNT;
    // All the slots are made empty first, so the cleanup at the end can clear those that a failed
    // conversion never reached.
    for (UINT i = 0; i < n; ++i) VariantInit(&converted[i]);
    HRESULT hr = S_OK;
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) {
        // With three parameters, declared parameter 0 is taken from rgvarg[2] and parameter 2 from
        // rgvarg[0].
        const UINT slot = n - 1 - i;
        const VARIANT& given = params->rgvarg[slot];
        const VARTYPE want = m->params[i].vt;
        if (want & VT_BYREF) {
            // Raw memory passes only as exactly that reference.
            if (given.vt != want) {
                hr = DISP_E_TYPEMISMATCH;
            } else {
                // A shallow copy: the memory still belongs to the caller, which is why the cleanup
                // loop skips by-reference parameters.
                converted[i] = given;
            }
        } else {
            const HRESULT c = VariantChangeType(&converted[i], &given, 0, want);
            // Overflow keeps its own code; other conversion failures are reported as a type
            // mismatch.
            if (FAILED(c)) hr = c == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
        // Reports the position in rgvarg, not the declared one: if the first of three arguments is
        // wrong, this gives 2.
        if (FAILED(hr) && argErr) *argErr = slot;
    }
    if (SUCCEEDED(hr)) {
        VARIANT out;
        VariantInit(&out);
        // The invoker reads the arguments by index without checking their types, so it relies on
        // the conversion above.
        hr = m->invoke(instance, converted, &out);
        if (result) {
            // The old value is cleared first, so result must be an initialised VARIANT. Ownership
            // of what out holds then passes to the caller, also when the call failed.
            VariantClear(result);
            *result = out;
        } else {
            VariantClear(&out);
        }
    }
    // Frees the converted copies, such as strings, whether or not the call was made. A method that
    // keeps a string must therefore copy it.
    for (UINT i = 0; i < n; ++i)
        if (!(m->params[i].vt & VT_BYREF)) VariantClear(&converted[i]);
    return hr;
}

// DISPID_UNKNOWN asks about the type itself. For other ids the first member listed under that
// DISPID answers, whatever its kind.
HRESULT CTypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile)
{
    const std::string* n = &m_desc->name;
    const std::string* h = &m_desc->help;
    if (memid != DISPID_UNKNOWN) {
        const MemberDesc* m = nullptr;
        for (const auto& candidate : m_desc->members)
            if (candidate.dispid == memid) {
                m = &candidate;
                break;
            }
        if (!m) return TYPE_E_ELEMENTNOTFOUND;
        n = &m->name;
        h = &m->help;
    }
    if (name) *name = BstrFromUtf8(*n);
    if (doc) *doc = BstrFromUtf8(*h);
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
}

// The reference added here belongs to the caller. The index output is optional.
HRESULT CTypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index)
{
    if (!lib) return E_POINTER;
    *lib = m_lib;
    m_lib->AddRef();
    if (index) *index = m_index;
    return S_OK;
}

// Never destroyed: modules take their libraries back as they unload, which
// may come after this library's own static objects are gone.
std::mutex& EmbeddedMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

// Keyed by UTF-8 module path. Hold EmbeddedMutex for as long as the map or an iterator into it is
// in use.
std::map<std::string, const TypeLibDesc*>& Embedded()
{
    static auto* libs = new std::map<std::string, const TypeLibDesc*>;
    return *libs;
}
}  // namespace

// Enumerations have no identifier of their own, so looking up a null GUID can return one of them;
// GetTypeInfoOfGuid rules that case out.
const TypeDesc* TypeLibDesc::Find(REFGUID guid) const
{
    for (const auto& t : types)
        if (t.guid == guid) return &t;
    return nullptr;
}

// Keeps the pointer and does not copy the description, so desc must outlive the library and its
// type infos.
HRESULT CreateTypeLibFromDesc(const TypeLibDesc* desc, ITypeLib** lib)
{
    if (!lib) return E_POINTER;
    *lib = nullptr;
    if (!desc) return E_INVALIDARG;
    *lib = new (std::nothrow) CTypeLib(desc);
    return *lib ? S_OK : E_OUTOFMEMORY;
}

void RegisterEmbeddedTypeLib(const std::string& modulePath, const TypeLibDesc* desc)
{
    std::lock_guard<std::mutex> g(EmbeddedMutex());
    // Registering a path again replaces the earlier description.
    Embedded()[modulePath] = desc;
}

void UnregisterEmbeddedTypeLib(const std::string& modulePath)
{
    std::lock_guard<std::mutex> g(EmbeddedMutex());
    Embedded().erase(modulePath);
}

// Finds only libraries registered in this process; the file itself is not opened. The path must
// equal the registered one exactly, including case.
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib)
{
    if (!lib) return E_POINTER;
    *lib = nullptr;
    if (!path) return E_INVALIDARG;
    const std::string key = Utf16ToUtf8(path);
    const TypeLibDesc* desc = nullptr;
    {
        // The lock covers just the lookup. The pointer is copied out, so the library object is
        // created without holding it.
        std::lock_guard<std::mutex> g(EmbeddedMutex());
        auto it = Embedded().find(key);
        if (it != Embedded().end()) desc = it->second;
    }
    if (!desc) return TYPE_E_CANTLOADLIBRARY;
    return CreateTypeLibFromDesc(desc, lib);
}

// ---- Registration -----------------------------------------------------------

namespace {
// The automation marshaler every dispatchable interface is proxied through.
constexpr GUID kPSOAInterface{0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Both parts are hexadecimal, as registry version keys are: version 1.10 becomes "1.a". The
// longest text, "ffff.ffff", fits the buffer.
std::string VersionText(WORD major, WORD minor)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x.%x", static_cast<unsigned>(major), static_cast<unsigned>(minor));
    return buf;
}

std::string LibKeyPath(REFGUID libid, WORD major, WORD minor)
{
    return "TypeLib\\" + GuidToString(libid) + "\\" + VersionText(major, minor);
}

// Gives null for a value outside the enumeration, which UnRegisterTypeLib uses to reject the
// argument.
const char* SysKindName(SYSKIND k)
{
    switch (k) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    case SYS_WIN64: return "win64";
    }
    return nullptr;
}

// Creates the key if it is missing. A null valueName writes the key's default value.
bool SetString(HKEY root, const std::string& path, const char* valueName, const std::string& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // A REG_SZ size counts the terminating null, hence the extra byte: "0" is stored as 2 bytes.
    const LONG rc = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Gives no value when the key or value is missing or is not REG_SZ, so a caller can tell that from
// an empty string.
std::optional<std::string> GetString(HKEY root, const std::string& path, const char* valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::string> out;
    // The first query asks only for the size, and the second fills a buffer of that size.
    if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::string buf(size, '\0');
        if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) ==
            ERROR_SUCCESS) {
            // The stored size includes the terminator, so trailing nulls are stripped to get the
            // text alone.
            buf.resize(std::min<size_t>(size, buf.size()));
            while (!buf.empty() && buf.back() == '\0') buf.pop_back();
            out = buf;
        }
    }
    RegCloseKey(key);
    return out;
}

// Collects the names before returning, so callers can delete keys without disturbing the
// enumeration. A key that cannot be opened gives an empty list, the same as one without subkeys.
std::vector<std::string> SubKeys(HKEY root, const std::string& path)
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Has to be reset on every pass: it goes in as the buffer size and comes back as the
        // name's length without the null. Registry key names have at most 255 characters, so the
        // buffer is large enough.
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, len);
    }
    RegCloseKey(key);
    return names;
}

// Only these types get Interface keys. Registering and unregistering share this test, so they
// agree on which keys belong to the library.
bool Dispatchable(const TypeDesc& t) { return t.kind == TypeKind::Dispatch || (t.kind == TypeKind::Interface && t.dual); }
}  // namespace

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir)
{
    if (!lib || !fullPath || !fullPath[0]) return E_INVALIDARG;
    const TypeLibDesc* desc = lib->Describe();
    if (!desc) return E_INVALIDARG;
    const std::string path = Utf16ToUtf8(fullPath);
    std::string dir;
    if (helpDir) {
        dir = Utf16ToUtf8(helpDir);
    } else {
        const size_t slash = path.find_last_of('/');
        // "/opt/app/lib.so" gives "/opt/app", "/lib.so" keeps the root "/", and a bare file name
        // gives an empty string.
        dir = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    }
    const std::string libKey = LibKeyPath(desc->libid, desc->major, desc->minor);
    const std::string libText = GuidToString(desc->libid);
    const std::string version = VersionText(desc->major, desc->minor);
    // The chain stops at the first failed write, and keys written before it stay. The path always
    // goes under locale 0 and win32, so unregistering has to name that pair to find it.
    bool ok = SetString(HKEY_CLASSES_ROOT, libKey, nullptr, desc->help.empty() ? desc->name : desc->help) &&
              SetString(HKEY_CLASSES_ROOT, libKey + "\\0\\win32", nullptr, path) &&
              SetString(HKEY_CLASSES_ROOT, libKey + "\\FLAGS", nullptr, "0") &&
              SetString(HKEY_CLASSES_ROOT, libKey + "\\HELPDIR", nullptr, dir);
    // Existing interface keys are overwritten, so the library registered last owns them.
    for (const TypeDesc& t : desc->types) {
        if (!ok) break;
        if (!Dispatchable(t)) continue;
        const std::string key = "Interface\\" + GuidToString(t.guid);
        ok = SetString(HKEY_CLASSES_ROOT, key, nullptr, t.name) &&
             SetString(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid", nullptr, GuidToString(kPSOAInterface)) &&
             SetString(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", nullptr, GuidToString(kPSOAInterface)) &&
             SetString(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, libText) &&
             SetString(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version", version);
    }
    return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind)
{
    const char* sys = SysKindName(syskind);
    if (!sys) return E_INVALIDARG;
    const std::string libText = GuidToString(libid);
    const std::string libKey = LibKeyPath(libid, major, minor);
    char lcidText[16];
    // Locale keys are hexadecimal without a prefix: 1033 becomes "409".
    std::snprintf(lcidText, sizeof lcidText, "%x", static_cast<unsigned>(lcid));
    const std::string lcidKey = libKey + "\\" + lcidText;
    const std::string sysKey = lcidKey + "\\" + sys;
    // Read before anything is deleted, since the path is needed to load the library. Without it
    // the version counts as not registered for this locale and system, and nothing is touched.
    const std::optional<std::string> path = GetString(HKEY_CLASSES_ROOT, sysKey, nullptr);
    if (!path) return TYPE_E_REGISTRYACCESS;

    // The interface keys are known only from the library itself; keys another
    // library has since claimed are left alone.
    ITypeLib* lib = nullptr;
    // If the library cannot be loaded, its interface keys stay and the rest of the removal goes
    // on.
    if (SUCCEEDED(LoadTypeLib(Utf8ToUtf16(*path).c_str(), &lib))) {
        for (const TypeDesc& t : lib->Describe()->types) {
            if (!Dispatchable(t)) continue;
            const std::string key = "Interface\\" + GuidToString(t.guid);
            const std::optional<std::string> owner = GetString(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr);
            if (owner && GuidFromString(*owner) == std::optional<GUID>(libid))
                RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
        }
        lib->Release();
    }

    // From here keys are removed from the innermost outwards, each parent only once it is empty. A
    // failure at this step is reported; later ones are not.
    if (RegDeleteTreeA(HKEY_CLASSES_ROOT, sysKey.c_str()) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    // With both win32 and win64 under locale 0, removing win32 leaves the locale key in place, and
    // so the version too.
    if (SubKeys(HKEY_CLASSES_ROOT, lcidKey).empty()) RegDeleteKeyA(HKEY_CLASSES_ROOT, lcidKey.c_str());
    // The version goes once no locale is left under it.
    bool localeLeft = false;
    // FLAGS and HELPDIR sit beside the locale keys but are not locales, so they alone do not keep
    // the version.
    for (const std::string& name : SubKeys(HKEY_CLASSES_ROOT, libKey))
        if (!SameNameNoCase(name, u"FLAGS") && !SameNameNoCase(name, u"HELPDIR")) localeLeft = true;
    if (!localeLeft) RegDeleteTreeA(HKEY_CLASSES_ROOT, libKey.c_str());
    const std::string guidKey = "TypeLib\\" + libText;
    // Other versions of the library are subkeys here and keep the identifier's key in place.
    if (SubKeys(HKEY_CLASSES_ROOT, guidKey).empty()) RegDeleteKeyA(HKEY_CLASSES_ROOT, guidKey.c_str());
    return S_OK;
}
