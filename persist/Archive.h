// The settings archive: a serializer exchanges named 32-bit values with one
// store through an archive that lives for exactly one save or load.
#pragma once
#include <atomic>

#include "platform/com/hresult.h"

class IRefCount {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IRefCount() = default;
};

enum ValueKind : int32_t {
    Scalar = 0,
    String = 1,
    Binary = 2,
};

class IQWPersistence : public IRefCount {
public:
    // `data` is the value's memory in the caller; `size` its byte size (unused
    // for strings); `name` the key; `type` the VARIANT type of a scalar.
    virtual HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) = 0;
    virtual HRESULT WriteValue(const void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) = 0;
    ~IQWPersistence() override = default;
};

// Reference counting done once for every store; the count starts at 0 and the
// archive takes the first reference.
template <class I>
class CRefCountImpl : public I {
public:
    ULONG AddRef() override { return static_cast<ULONG>(m_count.fetch_add(1, std::memory_order_relaxed) + 1); }
    ULONG Release() override
    {
        const LONG left = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    std::atomic<LONG> m_count{0};
};

class CQWArchive {
public:
    enum Mode : int32_t { Storing = 0, Loading = 1 };

    CQWArchive(IQWPersistence* store, int32_t mode) : m_store(store), m_mode(mode)
    {
        if (m_store) m_store->AddRef();
    }
    virtual ~CQWArchive()
    {
        if (m_store) m_store->Release();
    }
    CQWArchive(const CQWArchive&) = delete;
    CQWArchive& operator=(const CQWArchive&) = delete;

    bool IsLoading() const { return m_mode != 0; }
    IQWPersistence* Store() const { return m_store; }

private:
    IQWPersistence* m_store;
    int32_t m_mode;
};

class IQWSerializable {
public:
    virtual HRESULT Serialize(CQWArchive& archive) = 0;

protected:
    ~IQWSerializable() = default;
};

// Thrown inside store operations; the persistence front turns it back into
// its HRESULT.
struct CQWHRFailedException {
    HRESULT hr;
};

inline constexpr VARTYPE kVtI4 = 3;

// Exchanges one 32-bit value under `key`: reads into `value` when loading,
// writes it when storing. Failures come back unchanged; S_FALSE becomes S_OK.
HRESULT ExchangeLong(CQWArchive& archive, LONG& value, const char* key);
// The same for a parameter field shared with the streaming thread.
HRESULT ExchangeLong(CQWArchive& archive, std::atomic<LONG>& value, const char* key);
