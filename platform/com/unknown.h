// IUnknown, the non-delegating unknown used for aggregation, and CUnknown, the
// base of every reference-counted object built on the framework classes.
#pragma once
#include <atomic>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

class INonDelegatingUnknown {
public:
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Count of live objects of this module; DllCanUnloadNow reads it.
class ModuleObjects {
public:
    static void Increment() noexcept { count().fetch_add(1, std::memory_order_relaxed); }
    static void Decrement() noexcept { count().fetch_sub(1, std::memory_order_acq_rel); }
    static LONG Count() noexcept { return count().load(std::memory_order_acquire); }

private:
    static std::atomic<LONG>& count() noexcept;
};

// Base of aggregatable objects. The owner is the outer unknown when aggregated,
// otherwise the object's own non-delegating unknown.
class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(const char* name, IUnknown* outer);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown();

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    IUnknown* GetOwner() const { return m_pUnknown; }
    // The object's own, non-delegating IUnknown: what an aggregating outer
    // object holds, and what creation functions return.
    IUnknown* GetInner() { return &m_inner; }
    const char* Name() const { return m_pName; }

protected:
    std::atomic<LONG> m_cRef{0};

private:
    // A real IUnknown whose three methods are the non-delegating ones, so no
    // caller ever calls through a pointer of the wrong type.
    class Inner final : public IUnknown {
    public:
        explicit Inner(CUnknown* self) : m_self(self) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return m_self->NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return m_self->NonDelegatingAddRef(); }
        ULONG Release() override { return m_self->NonDelegatingRelease(); }

    private:
        CUnknown* m_self;
    };

    const char* m_pName;
    Inner m_inner{this};
    IUnknown* m_pUnknown;
};

// Hands out `iface` with one reference; used inside NonDelegatingQueryInterface.
template <class I>
HRESULT GetInterface(I* iface, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = iface;
    iface->AddRef();
    return S_OK;
}

// Routes IUnknown through the owner; put in every class that answers interfaces.
#define DECLARE_IUNKNOWN                                                        \
    HRESULT QueryInterface(REFIID riid, void** ppv) override                    \
    {                                                                           \
        return GetOwner()->QueryInterface(riid, ppv);                           \
    }                                                                           \
    ULONG AddRef() override { return GetOwner()->AddRef(); }                    \
    ULONG Release() override { return GetOwner()->Release(); }

// A reference-counted helper object that is never aggregated (streams,
// enumerators, type information): it answers IUnknown and the listed
// interfaces, all through `Interface`. The count starts at 1, for the
// creator's reference, and the object deletes itself when it reaches 0.
template <class Interface, const IID&... Iids>
class CSimpleUnknown : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || ((riid == Iids) || ...)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(m_ref.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override
    {
        const LONG left = m_ref.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    CSimpleUnknown() = default;
    virtual ~CSimpleUnknown() = default;

private:
    std::atomic<LONG> m_ref{1};
};
