// Factory templates, the class factory that creates from one of them, the
// module lock count, and the lookup and unload answers behind a module's
// DllGetClassObject and DllCanUnloadNow.
#pragma once
#include <atomic>

#include "platform/com/unknown.h"

struct AMOVIESETUP_FILTER;
class CUnknown;

// Returns the new object's non-delegating unknown, or null with *phr set.
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* phr);
// Called with TRUE when the module attaches and FALSE when it detaches.
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

class CFactoryTemplate {
public:
    const char16_t* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;  // null: the class is described but cannot be created yet
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    bool IsClassID(REFCLSID clsid) const { return *m_ClsID == clsid; }
    CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr) const { return m_lpfnNew(outer, phr); }
};

// LockServer's count; a module may unload only at zero.
class ModuleLocks {
public:
    static void Lock() noexcept { count().fetch_add(1, std::memory_order_relaxed); }
    static void Unlock() noexcept { count().fetch_sub(1, std::memory_order_acq_rel); }
    static LONG Count() noexcept { return count().load(std::memory_order_acquire); }

private:
    static std::atomic<LONG>& count() noexcept;
};

class CClassFactory final : public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* t);
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

private:
    // Counted among the module's objects for as long as it lives.
    ~CClassFactory();
    std::atomic<LONG> m_cRef{0};
    const CFactoryTemplate* m_pTemplate;
};

// The first template with the CLSID and a creation function answers; see
// DllGetClassObject.
HRESULT GetClassObjectFromTemplates(const CFactoryTemplate* templates, int count, REFCLSID clsid,
                                    REFIID riid, void** ppv);
// S_FALSE while a lock or an object of the module exists, else S_OK.
HRESULT CanUnloadModule();
// Each template's initialisation routine, if it has one.
void InitTemplates(const CFactoryTemplate* templates, int count, BOOL loading);
