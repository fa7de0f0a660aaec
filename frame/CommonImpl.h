// CQDAVCmnImp: each filter's common-interface object and its serializer.
#pragma once
#include <string>

#include "persist/PersistenceImpl.h"

class CQDAVCmnImp : public IQWSerializable {
public:
    explicit CQDAVCmnImp(const char* registryPath) : m_registryPath(registryPath ? registryPath : "") {}
    virtual ~CQDAVCmnImp() = default;

    // Every filter supplies its own.
    HRESULT Serialize(CQWArchive&) override { return E_NOTIMPL; }

    // Reads the effect's settings from its per-user registry key; the
    // serializer sets every default first, so a missing key leaves defaults.
    HRESULT LoadSettings();
    // Writes the current settings to that key; filters call it when destroyed.
    HRESULT CommitSettings();
    const std::string& RegistryPath() const { return m_registryPath; }

protected:
    CQWPersistenceImpl m_persistence;

private:
    std::string m_registryPath;
};
