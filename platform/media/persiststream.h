// IPersistStream and CPersistStream, the stream-persistence base of filters:
// a version header of 12 UTF-16LE characters ("%011d ") followed by whatever
// the object writes.
#pragma once
#include <cstdint>

#include "platform/com/stream.h"
#include "platform/media/interfaces.h"

inline constexpr IID IID_IPersistStream{0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IPersistStream : public IPersist {
public:
    // S_OK when the object changed since it was last saved, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

protected:
    ~IPersistStream() = default;
};

// Implements everything but GetClassID and the IUnknown methods, which the
// object supplies; the object writes and reads its data after the header.
class CPersistStream : public IPersistStream {
public:
    CPersistStream() = default;
    virtual ~CPersistStream() = default;

    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    // Parses the header, keeps its version and reads the data after it.
    HRESULT Load(IStream* pStm) override;
    // Writes the header and the data; on success the dirty flag becomes the
    // opposite of fClearDirty.
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    // The header's bytes plus SizeMax().
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    HRESULT SetDirty(BOOL dirty)
    {
        m_dirty = dirty != FALSE;
        return S_OK;
    }
    // The version found in the last header loaded.
    LONG FileVersion() const { return m_fileVersion; }

    static constexpr ULONG kHeaderChars = 12;
    static constexpr ULONG kHeaderBytes = kHeaderChars * sizeof(char16_t);

protected:
    virtual HRESULT WriteToStream(IStream* stream) = 0;
    virtual HRESULT ReadFromStream(IStream* stream) = 0;
    // Most bytes WriteToStream writes.
    virtual uint64_t SizeMax() = 0;
    // The version the header records.
    virtual LONG GetSoftwareVersion() { return 0; }

private:
    bool m_dirty = false;
    LONG m_fileVersion = 0;
};
