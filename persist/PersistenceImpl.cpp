#include "persist/PersistenceImpl.h"

#include "persist/RegistryStore.h"

HRESULT CQWPersistenceImpl::SaveToRegistry(HKEY hive, const char* keyPath, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWRegReadablePersistence(hive, keyPath); }, CQWArchive::Storing, object);
}

HRESULT CQWPersistenceImpl::LoadFromRegistry(HKEY hive, const char* keyPath, IQWSerializable* object)
{
    return RunSerialize([&] { return new CQWRegReadablePersistence(hive, keyPath); }, CQWArchive::Loading, object);
}
