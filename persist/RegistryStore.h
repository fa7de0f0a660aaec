// CQWRegReadablePersistence: settings as readable REG_SZ values of one key.
// One store is one registry transaction: a load reads one state of the key,
// and a save's values become visible together when Commit ends it, or not at
// all, so concurrent saves never mix and a killed save leaves the old set.
#pragma once
#include <string>

#include "persist/Archive.h"
#include "platform/win32/registry.h"

class CQWRegReadablePersistence final : public CRefCountImpl<IQWPersistence> {
public:
    CQWRegReadablePersistence(HKEY hive, const char* keyPath) : m_hive(hive), m_keyPath(keyPath ? keyPath : "") {}

    HRESULT ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;
    HRESULT WriteValue(const void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type) override;
    // Makes the saved values permanent; S_OK when nothing was written.
    HRESULT Commit();

    // S_OK when the key holds values, S_FALSE when it is missing or empty;
    // E_FAIL when the registry cannot tell (a damaged or unreadable hive).
    static HRESULT HoldsValues(HKEY hive, const char* keyPath);

private:
    // Each value opens and closes the key on its own. Reading only opens, so a
    // load needs no write access and a missing key stays missing; writing
    // creates the key when needed.
    HKEY OpenKey(bool write);

    HKEY m_hive;
    std::string m_keyPath;
    RegistryTransaction m_transaction;
    enum class Began { No, Reading, Writing, Failed } m_began = Began::No;
};
