// CQWStreamPersistence: the binary form of a filter's settings on an IStream.
// Records carry no names, so the serializer's key order is the whole format.
#pragma once
#include "persist/Archive.h"
#include "platform/com/stream.h"

class CQWStreamPersistence final : public CRefCountImpl<IQWPersistence> {
public:
    explicit CQWStreamPersistence(IStream* stream) : m_stream(stream)
    {
        if (m_stream) m_stream->AddRef();
    }
    ~CQWStreamPersistence() override
    {
        if (m_stream) m_stream->Release();
    }
    CQWStreamPersistence(const CQWStreamPersistence&) = delete;
    CQWStreamPersistence& operator=(const CQWStreamPersistence&) = delete;

    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;
    HRESULT WriteValue(const void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;

    // Marks a string record in its wide form; any other leading word is the
    // byte length of an 8-bit string.
    static constexpr uint32_t kWideStringTag = 0xFFFFFFFFu;
    // Strings of this many UTF-16 code units or more are refused.
    static constexpr uint32_t kMaxStringUnits = 0x40000000u;

private:
    IStream* m_stream;
};
