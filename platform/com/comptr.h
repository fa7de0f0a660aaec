// Owning smart pointer for interface references.
#pragma once
#include <utility>

#include "platform/com/unknown.h"

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o)
    {
        if (this != &o) {
            if (o.m_p) o.m_p->AddRef();
            Reset();
            m_p = o.m_p;
        }
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        if (this != &o) {
            Reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* p)
    {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }

    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // For out-parameters: releases what is held and returns the slot.
    T** ReleaseAndGetAddressOf()
    {
        Reset();
        return &m_p;
    }
    void** AsVoid() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

    // Copies out one new reference, for interface out-parameters.
    HRESULT CopyTo(T** out) const
    {
        if (!out) return E_POINTER;
        *out = m_p;
        if (m_p) m_p->AddRef();
        return S_OK;
    }

    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const
    {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, out.AsVoid());
    }

private:
    T* m_p = nullptr;
};
