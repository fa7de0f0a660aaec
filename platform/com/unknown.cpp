/*
 * Implements the non-delegating half of reference-counted objects: the constructor and destructor
 * keep the module's live-object count, while AddRef and Release keep the object's own.
 */
#include "platform/com/unknown.h"

std::atomic<LONG>& ModuleObjects::count() noexcept
{
    static std::atomic<LONG> c{0};
    return c;
}

// The count starts at 0, so a creator must take a reference; without an outer object, the owner is
// m_inner, declared before m_pUnknown.
CUnknown::CUnknown(const char* name, IUnknown* outer)
    : m_pName(name), m_pUnknown(outer ? outer : &m_inner)
{
    ModuleObjects::Increment();
}

CUnknown::~CUnknown() { ModuleObjects::Decrement(); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) return GetInterface(GetInner(), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(m_cRef.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG CUnknown::NonDelegatingRelease()
{
    LONG left = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Guard against re-entry while the destructor releases what it holds.
        m_cRef.store(1, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}
