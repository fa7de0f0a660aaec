// The persistence front: one operation per store and direction. Each creates
// a fresh store, wraps it in an archive, runs the object's serializer and
// turns failures into an HRESULT.
#pragma once
#include <cstdint>
#include <new>

#include "persist/Archive.h"
#include "platform/com/stream.h"
#include "platform/win32/registry.h"

class CQWPersistenceImpl {
public:
    virtual ~CQWPersistenceImpl() = default;

    // One section of an INI file.
    virtual HRESULT SaveToIni(const char* file, const char* section, IQWSerializable* object);
    virtual HRESULT LoadFromIni(const char* file, const char* section, IQWSerializable* object);
    // An XML document; a save creates the file's missing directories and
    // replaces the file once every value is written.
    virtual HRESULT SaveToXml(const char* file, const char* title, IQWSerializable* object);
    virtual HRESULT LoadFromXml(const char* file, const char* title, IQWSerializable* object);
    // The per-user registry key (readable REG_SZ values).
    virtual HRESULT SaveToRegistry(HKEY hive, const char* keyPath, IQWSerializable* object);
    virtual HRESULT LoadFromRegistry(HKEY hive, const char* keyPath, IQWSerializable* object);
    // The binary form in a caller's block, which carries no length: a load
    // takes GetSerializedSize(object) bytes from it, a save writes that many.
    virtual HRESULT LoadFromBuffer(const void* block, IQWSerializable* object);
    virtual HRESULT SaveToBuffer(void* block, IQWSerializable* object);
    // The binary form on the caller's stream, at its current position.
    virtual HRESULT SaveToStream(IStream* stream, IQWSerializable* object);
    virtual HRESULT LoadFromStream(IStream* stream, IQWSerializable* object);

    // Byte size of the object's binary form; 0 when it cannot be determined.
    uint64_t GetSerializedSize(IQWSerializable* object);

    // Runs one save or load through the store that `makeStore` creates. The
    // store lives exactly as long as the archive; a store that throws
    // CQWHRFailedException while it is created, used or destroyed yields that
    // HRESULT. A store with a Commit step keeps what a save wrote apart until
    // the serializer has written everything, then makes it permanent in one
    // step: a failed or partial save changes nothing. Every store's operations
    // are built on this.
    template <class MakeStore>
    static HRESULT RunSerialize(MakeStore&& makeStore, int32_t mode, IQWSerializable* object)
    {
        if (!object) return E_POINTER;
        try {
            HRESULT hr;
            {
                auto* store = makeStore();
                if (!store) return E_OUTOFMEMORY;
                CQWArchive archive(store, mode);
                hr = object->Serialize(archive);
                if constexpr (requires { store->Commit(); }) {
                    if (SUCCEEDED(hr) && mode == CQWArchive::Storing) hr = store->Commit();
                }
            }
            return FAILED(hr) ? hr : S_OK;
        } catch (const CQWHRFailedException& e) {
            return e.hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
};
