/*
 * Serves a module's class objects from a table of templates. GetClassObjectFromTemplates finds the
 * entry for a CLSID and wraps it in a CClassFactory, whose CreateInstance calls the entry's
 * creation function. Factories count as module objects and LockServer keeps a separate count;
 * CanUnloadModule consults both.
 */
#include "platform/com/classfactory.h"

#include <new>

std::atomic<LONG>& ModuleLocks::count() noexcept
{
    static std::atomic<LONG> c{0};
    return c;
}

// Just the pointer is kept, so the template table must outlive the factory.
CClassFactory::CClassFactory(const CFactoryTemplate* t) : m_pTemplate(t) { ModuleObjects::Increment(); }

CClassFactory::~CClassFactory() { ModuleObjects::Decrement(); }

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() { return static_cast<ULONG>(m_cRef.fetch_add(1, std::memory_order_relaxed) + 1); }

ULONG CClassFactory::Release()
{
    const LONG left = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregating caller must ask for the inner unknown.
    if (outer && !(riid == IID_IUnknown)) return E_NOINTERFACE;

    HRESULT hr = S_OK;
    CUnknown* object = m_pTemplate->CreateInstance(outer, &hr);
    // A null object with a success code still has to be reported as a failure.
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    IUnknown* inner = object->GetInner();
    if (FAILED(hr)) {
        // The constructor reported a failure: the half-built object goes.
        inner->AddRef();
        inner->Release();
        return hr;
    }
    // This reference holds the object during the query. If QueryInterface fails, the Release below
    // drops it and the object goes; if it succeeds, the caller's own reference remains.
    inner->AddRef();
    hr = inner->QueryInterface(riid, ppv);
    inner->Release();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock)
{
    if (lock)
        ModuleLocks::Lock();
    else
        ModuleLocks::Unlock();
    return S_OK;
}

HRESULT GetClassObjectFromTemplates(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                                    REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown || riid == IID_IClassFactory)) return E_NOINTERFACE;
    for (int i = 0; i < count; ++i) {
        const CFactoryTemplate& t = templates[i];
        // An entry without a creation function is passed over, so a later one with the same CLSID
        // can still answer.
        if (!t.IsClassID(clsid) || !t.m_lpfnNew) continue;
        auto* factory = new (std::nothrow) CClassFactory(&t);
        if (!factory) return E_OUTOFMEMORY;
        // The count starts at zero; this first reference belongs to the caller.
        factory->AddRef();
        *ppv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadModule()
{
    return ModuleLocks::Count() > 0 || ModuleObjects::Count() > 0 ? S_FALSE : S_OK;
}

void InitTemplates(const CFactoryTemplate* templates, int count, BOOL loading)
{
    for (int i = 0; i < count; ++i)
        if (templates[i].m_lpfnInit) templates[i].m_lpfnInit(loading, templates[i].m_ClsID);
}
