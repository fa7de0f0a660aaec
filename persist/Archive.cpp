/*
 * Passes one 32-bit value between a variable and the archive's store, in the direction the
 * archive's mode gives. The atomic overload works on a local copy through the plain one.
 */
#include "persist/Archive.h"

HRESULT ExchangeLong(CQWArchive& archive, LONG& value, const char* key)
{
    IQWPersistence* store = archive.Store();
    if (!store) return E_POINTER;
    HRESULT hr;
    if (archive.IsLoading()) {
        hr = store->ReadValue(&value, sizeof value, key, Scalar, kVtI4);
    } else {
        const LONG copy = value;
        hr = store->WriteValue(&copy, sizeof copy, key, Scalar, kVtI4);
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ExchangeLong(CQWArchive& archive, std::atomic<LONG>& value, const char* key)
{
    LONG v = value.load(std::memory_order_relaxed);
    const HRESULT hr = ExchangeLong(archive, v, key);
    // Storing must not write the copy back, or it could undo a change made meanwhile by another
    // thread.
    if (archive.IsLoading() && SUCCEEDED(hr)) value.store(v, std::memory_order_relaxed);
    return hr;
}
