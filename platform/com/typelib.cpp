#include "platform/com/typelib.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

namespace {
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

class CTypeInfo final : public ITypeInfo {
public:
    CTypeInfo(CTypeLib* lib, const TypeDesc* desc, UINT index);
    ~CTypeInfo();

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *ppv = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_ref); }
    ULONG Release() override
    {
        const LONG left = --m_ref;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT GetTypeAttr(TYPEATTR** attr) override;
    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override;
    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override;
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override;
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
    void ReleaseFuncDesc(FUNCDESC* desc) override
    {
        if (!desc) return;
        delete[] desc->paramTypes;
        delete desc;
    }
    const TypeDesc* Describe() override { return m_desc; }

private:
    const MemberDesc* Find(MEMBERID memid, MemberKind kind) const
    {
        for (const auto& m : m_desc->members)
            if (m.dispid == memid && m.kind == kind) return &m;
        return nullptr;
    }

    std::atomic<LONG> m_ref{1};
    CTypeLib* m_lib;
    const TypeDesc* m_desc;
    UINT m_index;
};

class CTypeLib final : public ITypeLib {
public:
    explicit CTypeLib(const TypeLibDesc* desc) : m_desc(desc) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeLib) {
            *ppv = static_cast<ITypeLib*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_ref); }
    ULONG Release() override
    {
        const LONG left = --m_ref;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(m_desc->types.size()); }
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
        for (UINT i = 0; i < m_desc->types.size(); ++i)
            if (m_desc->types[i].guid == guid) return GetTypeInfo(i, info);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        const std::string* n = &m_desc->name;
        const std::string* h = &m_desc->help;
        if (index >= 0) {
            if (static_cast<size_t>(index) >= m_desc->types.size()) return TYPE_E_ELEMENTNOTFOUND;
            n = &m_desc->types[static_cast<size_t>(index)].name;
            h = &m_desc->types[static_cast<size_t>(index)].help;
        }
        if (name) *name = BstrFromUtf8(*n);
        if (doc) *doc = BstrFromUtf8(*h);
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }
    const TypeLibDesc* Describe() override { return m_desc; }

private:
    std::atomic<LONG> m_ref{1};
    const TypeLibDesc* m_desc;
};

CTypeInfo::CTypeInfo(CTypeLib* lib, const TypeDesc* desc, UINT index) : m_lib(lib), m_desc(desc), m_index(index)
{
    m_lib->AddRef();
}

CTypeInfo::~CTypeInfo() { m_lib->Release(); }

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

HRESULT CTypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc)
{
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (index >= m_desc->members.size()) return TYPE_E_ELEMENTNOTFOUND;
    const MemberDesc& m = m_desc->members[index];
    auto* types = new (std::nothrow) VARTYPE[m.params.size() + 1];
    if (!types) return E_OUTOFMEMORY;
    for (size_t i = 0; i < m.params.size(); ++i) types[i] = m.params[i].vt;
    *desc = new (std::nothrow) FUNCDESC{m.dispid, m.kind, static_cast<SHORT>(m.params.size()), m.resultType, types};
    if (!*desc) {
        delete[] types;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CTypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count)
{
    if (!names || !count) return E_POINTER;
    *count = 0;
    const MemberDesc* m = nullptr;
    for (const auto& candidate : m_desc->members)
        if (candidate.dispid == memid) {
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

HRESULT CTypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids)
{
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    const std::u16string_view wanted(names[0]);
    const MemberDesc* found = nullptr;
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
        for (size_t p = 0; names[i] && p < found->params.size(); ++p)
            if (SameNameNoCase(found->params[p].name, names[i])) {
                ids[i] = static_cast<MEMBERID>(p);
                ok = true;
            }
        if (!ok) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CTypeInfo::Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                          EXCEPINFO*, UINT* argErr)
{
    if (!instance || !params) return E_INVALIDARG;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;

    const MemberDesc* m = nullptr;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (put) {
        m = Find(memid, MemberKind::PropertyPut);
        // A put names its value DISPID_PROPERTYPUT and nothing else.
        if (m && (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return params->cNamedArgs == 0 ? DISP_E_PARAMNOTOPTIONAL : DISP_E_PARAMNOTFOUND;
    } else {
        if (flags & DISPATCH_PROPERTYGET) m = Find(memid, MemberKind::PropertyGet);
        if (!m && (flags & DISPATCH_METHOD)) {
            m = Find(memid, MemberKind::Method);
            if (!m) m = Find(memid, MemberKind::PropertyGet);  // a get may be called as a method
        }
        if (m && params->cNamedArgs) return DISP_E_NONAMEDARGS;
    }
    if (!m) return DISP_E_MEMBERNOTFOUND;

    const UINT n = static_cast<UINT>(m->params.size());
    if (params->cArgs < n) return DISP_E_PARAMNOTOPTIONAL;
    if (params->cArgs > n) return DISP_E_BADPARAMCOUNT;

    // rgvarg holds the arguments last first.
    VARIANT converted[8];
    if (n > 8) return DISP_E_BADPARAMCOUNT;
    for (UINT i = 0; i < n; ++i) VariantInit(&converted[i]);
    HRESULT hr = S_OK;
    for (UINT i = 0; i < n && SUCCEEDED(hr); ++i) {
        const UINT slot = n - 1 - i;
        const VARIANT& given = params->rgvarg[slot];
        const VARTYPE want = m->params[i].vt;
        if (want & VT_BYREF) {
            // Raw memory passes only as exactly that reference.
            if (given.vt != want) {
                hr = DISP_E_TYPEMISMATCH;
            } else {
                converted[i] = given;
            }
        } else {
            const HRESULT c = VariantChangeType(&converted[i], &given, 0, want);
            if (FAILED(c)) hr = c == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        }
        if (FAILED(hr) && argErr) *argErr = slot;
    }
    if (SUCCEEDED(hr)) {
        VARIANT out;
        VariantInit(&out);
        hr = m->invoke(instance, converted, &out);
        if (result) {
            VariantClear(result);
            *result = out;
        } else {
            VariantClear(&out);
        }
    }
    for (UINT i = 0; i < n; ++i)
        if (!(m->params[i].vt & VT_BYREF)) VariantClear(&converted[i]);
    return hr;
}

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

HRESULT CTypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index)
{
    if (!lib) return E_POINTER;
    *lib = m_lib;
    m_lib->AddRef();
    if (index) *index = m_index;
    return S_OK;
}

std::mutex& EmbeddedMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, const TypeLibDesc*>& Embedded()
{
    static std::map<std::string, const TypeLibDesc*> libs;
    return libs;
}
}  // namespace

const TypeDesc* TypeLibDesc::Find(REFGUID guid) const
{
    for (const auto& t : types)
        if (t.guid == guid) return &t;
    return nullptr;
}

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
    Embedded()[modulePath] = desc;
}

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib)
{
    if (!lib) return E_POINTER;
    *lib = nullptr;
    if (!path) return E_INVALIDARG;
    const std::string key = Utf16ToUtf8(path);
    const TypeLibDesc* desc = nullptr;
    {
        std::lock_guard<std::mutex> g(EmbeddedMutex());
        auto it = Embedded().find(key);
        if (it != Embedded().end()) desc = it->second;
    }
    if (!desc) return TYPE_E_CANTLOADLIBRARY;
    return CreateTypeLibFromDesc(desc, lib);
}
