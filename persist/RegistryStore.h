// CQWRegReadablePersistence: settings as readable REG_SZ values of one key.
#pragma once
#include <string>

#include "persist/Archive.h"
#include "platform/win32/registry.h"

class CQWRegReadablePersistence final : public CRefCountImpl<IQWPersistence> {
public:
    CQWRegReadablePersistence(HKEY hive, const char* keyPath) : m_hive(hive), m_keyPath(keyPath ? keyPath : "") {}

    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;
    HRESULT WriteValue(const void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;

private:
    // Reading opens with the same create call as writing, so a missing key is
    // created empty. Each value opens and closes the key on its own.
    HKEY OpenKey() const;

    HKEY m_hive;
    std::string m_keyPath;
};
