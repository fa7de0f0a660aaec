// CFilterDispatchImpl: the IDispatch half of a filter interface. The type
// information of `*piid` comes from the type library built into the binary
// holding the filters, and the library's own Invoke does the dispatching.
#pragma once
#include <atomic>
#include <climits>

#include "frame/ModuleHandle.h"
#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/typelib.h"

// `Interface` has the dispatch interface of `*piid` as its one base, so a
// pointer to it is that interface's pointer. The locale is never used.
template <class Interface, const IID* piid>
class CFilterDispatchImpl : public Interface {
public:
    CFilterDispatchImpl() = default;
    CFilterDispatchImpl(const CFilterDispatchImpl&) = delete;
    CFilterDispatchImpl& operator=(const CFilterDispatchImpl&) = delete;

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
        ITypeInfo* cached = m_typeInfo.load(std::memory_order_acquire);
        if (!cached) {
            ITypeInfo* loaded = nullptr;
            const HRESULT hr = LoadTypeInfo(&loaded);
            if (FAILED(hr)) return hr;
            // Two first callers may both load; one copy is kept, the other released.
            ITypeInfo* expected = nullptr;
            if (m_typeInfo.compare_exchange_strong(expected, loaded, std::memory_order_acq_rel,
                                                   std::memory_order_acquire)) {
                cached = loaded;
            } else {
                loaded->Release();
                cached = expected;
            }
        }
        cached->AddRef();
        *info = cached;
        return S_OK;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
    {
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTypeInfo(0, lcid, &info);
        if (FAILED(hr)) return hr;
        hr = info->GetIDsOfNames(names, count, ids);
        info->Release();
        return hr;
    }

    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override
    {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetTypeInfo(0, lcid, &info);
        if (FAILED(hr)) return hr;
        hr = info->Invoke(static_cast<Interface*>(this), id, flags, params, result, excepInfo, argErr);
        info->Release();
        return hr;
    }

protected:
    ~CFilterDispatchImpl()
    {
        if (ITypeInfo* info = m_typeInfo.exchange(nullptr)) info->Release();
    }

private:
    static HRESULT LoadTypeInfo(ITypeInfo** info)
    {
        char path[PATH_MAX];
        const DWORD n = GetModuleFileNameA(ThisModule(), path, sizeof path);
        if (n == 0) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        if (n >= sizeof path) return HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);
        ITypeLib* lib = nullptr;
        HRESULT hr = LoadTypeLib(Utf8ToUtf16(path).c_str(), &lib);
        if (FAILED(hr)) return hr;
        hr = lib->GetTypeInfoOfGuid(*piid, info);
        lib->Release();
        return hr;
    }

    std::atomic<ITypeInfo*> m_typeInfo{nullptr};
};
