/*
 * Pairs a store with a direction for each kind of target and lets RunSerialize do the work. The
 * buffer operations and the size query go through a temporary memory stream, so they share the
 * binary form of the stream operations. As a block carries no length, a load from one first
 * serializes the object to measure it.
 */
#include "persist/PersistenceImpl.h"

#include "persist/IniStore.h"
#include "persist/RegistryStore.h"
#include "persist/StreamStore.h"
#include "persist/XmlStore.h"
#include "platform/com/comptr.h"

HRESULT CQWPersistenceImpl::SaveToIni(const char* file, const char* section, IQWSerializable* object)
{
    // The lambda delays construction until RunSerialize is inside its try block, so an exception
    // from the constructor becomes an HRESULT and a null object is refused before a store exists.
    return RunSerialize([&] { return new CQWIniFilePersistence(file, section); }, CQWArchive::Storing, object);
}

HRESULT CQWPersistenceImpl::LoadFromIni(const char* file, const char* section, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWIniFilePersistence(file, section); }, CQWArchive::Loading, object);
}

HRESULT CQWPersistenceImpl::SaveToXml(const char* file, const char* title, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWXMLFilePersistence(file, title); }, CQWArchive::Storing, object);
}

HRESULT CQWPersistenceImpl::LoadFromXml(const char* file, const char* title, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWXMLFilePersistence(file, title); }, CQWArchive::Loading, object);
}

HRESULT CQWPersistenceImpl::SaveToRegistry(HKEY hive, const char* keyPath, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWRegReadablePersistence(hive, keyPath); }, CQWArchive::Storing, object);
}

HRESULT CQWPersistenceImpl::LoadFromRegistry(HKEY hive, const char* keyPath, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWRegReadablePersistence(hive, keyPath); }, CQWArchive::Loading, object);
}

namespace {
// An empty growable memory stream that frees its block when released.
HRESULT NewMemoryStream(ComPtr<IStream>* stream) { return CreateStreamOnHGlobal(nullptr, TRUE, stream->ReleaseAndGetAddressOf()); }

// The offset is zero, so this reaches only the origin itself. `position` may be null when the
// resulting offset is not wanted.
HRESULT SeekTo(IStream* stream, DWORD origin, ULARGE_INTEGER* position)
{
    LARGE_INTEGER zero{};
    return stream->Seek(zero, origin, position);
}
}  // namespace

HRESULT CQWPersistenceImpl::SaveToStream(IStream* stream, IQWSerializable* object)
{
    if (!stream) return E_POINTER;
    return RunSerialize([&] { return new CQWStreamPersistence(stream); }, CQWArchive::Storing, object);
}

HRESULT CQWPersistenceImpl::LoadFromStream(IStream* stream, IQWSerializable* object)
{
    if (!stream) return E_POINTER;
    return RunSerialize([&] { return new CQWStreamPersistence(stream); }, CQWArchive::Loading, object);
}

uint64_t CQWPersistenceImpl::GetSerializedSize(IQWSerializable* object)
{
    ComPtr<IStream> stream;
    // Measuring costs a full save. The result 0 stands both for a failure and for an object that
    // writes nothing.
    if (FAILED(NewMemoryStream(&stream)) || FAILED(SaveToStream(stream.Get(), object))) return 0;
    ULARGE_INTEGER end{};
    if (FAILED(SeekTo(stream.Get(), STREAM_SEEK_END, &end))) return 0;
    return end.QuadPart;
}

HRESULT CQWPersistenceImpl::SaveToBuffer(void* block, IQWSerializable* object)
{
    if (!block) return E_INVALIDARG;
    ComPtr<IStream> stream;
    HRESULT hr = NewMemoryStream(&stream);
    if (FAILED(hr)) return hr;
    hr = SaveToStream(stream.Get(), object);
    if (FAILED(hr)) return hr;
    ULARGE_INTEGER end{};
    hr = SeekTo(stream.Get(), STREAM_SEEK_END, &end);
    if (FAILED(hr)) return hr;
    // The seek that found the size left the position at the end, where Read would get nothing.
    hr = SeekTo(stream.Get(), STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    // Read takes a 32-bit count, which the cast below would otherwise cut short. Up to here the
    // caller's block is untouched.
    if (end.QuadPart > 0xFFFFFFFFu) return E_FAIL;
    const auto size = static_cast<ULONG>(end.QuadPart);
    ULONG got = 0;
    // Read can succeed with fewer bytes than asked for, so the count is compared as well as the
    // result.
    hr = size == 0 ? S_OK : stream->Read(block, size, &got);
    if (FAILED(hr)) return hr;
    return got == size ? S_OK : E_FAIL;
}

HRESULT CQWPersistenceImpl::LoadFromBuffer(const void* block, IQWSerializable* object)
{
    ComPtr<IStream> stream;
    HRESULT hr = NewMemoryStream(&stream);
    if (FAILED(hr)) return hr;
    // The size comes from the object as it stands before the load, so the block must hold at least
    // that many bytes. A null object measures as 0 and is refused later by RunSerialize.
    const uint64_t size = GetSerializedSize(object);
    if (size > 0xFFFFFFFFu) return E_FAIL;
    hr = stream->Write(block, static_cast<ULONG>(size), nullptr);
    if (FAILED(hr)) return hr;
    // Loading starts at the stream's current position, which Write has moved past the copied
    // bytes.
    hr = SeekTo(stream.Get(), STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    return LoadFromStream(stream.Get(), object);
}
