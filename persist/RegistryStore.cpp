/*
 * Keeps values under one registry key, scalars and strings as REG_SZ and binary data as
 * REG_BINARY. The first value read or written begins a transaction that fixes the store's
 * direction, later values reuse it, and Commit completes a save. Reads and writes open the key
 * through OpenKey for one value and close it again. HoldsValues uses none of this state and just
 * probes the key it is given.
 */
#include "persist/RegistryStore.h"

#include <cstring>
#include <vector>

#include "persist/ScalarText.h"

// Returns a handle the caller must close, or null on failure.
HKEY CQWRegReadablePersistence::OpenKey(bool write)
{
    // A failed Begin is remembered, so later values fail at once instead of trying again.
    if (m_began == Began::No) {
        const bool begun = m_transaction.Begin(m_hive, write) == ERROR_SUCCESS;
        m_began = !begun ? Began::Failed : write ? Began::Writing : Began::Reading;
    }
    // One store, one direction: the transaction was begun for the first value.
    if (m_began != (write ? Began::Writing : Began::Reading)) return nullptr;
    // Writing creates a missing key; reading does not, so a load from an absent key fails and
    // leaves nothing behind.
    HKEY key = nullptr;
    const LONG rc = write ? RegCreateKeyExA(m_hive, m_keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr)
                          : RegOpenKeyExA(m_hive, m_keyPath.c_str(), 0, KEY_READ, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

HRESULT CQWRegReadablePersistence::Commit()
{
    // A save that wrote no value has no transaction to complete and counts as a success.
    if (m_began == Began::No) return S_OK;
    if (m_began != Began::Writing) return E_FAIL;
    return m_transaction.Commit() == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// S_FALSE means the key is missing or has no values, and subkeys do not count. Compare with S_OK,
// since SUCCEEDED accepts S_FALSE too.
HRESULT CQWRegReadablePersistence::HoldsValues(HKEY hive, const char* keyPath)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(hive, keyPath, 0, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return S_FALSE;
    if (opened != ERROR_SUCCESS) return E_FAIL;
    // Only the existence of a first value matters. A name longer than one character gives
    // ERROR_MORE_DATA, which proves it just as well.
    char name[2];
    DWORD size = sizeof name;
    const LONG first = RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (first == ERROR_NO_MORE_ITEMS) return S_FALSE;
    return first == ERROR_SUCCESS || first == ERROR_MORE_DATA ? S_OK : E_FAIL;
}

namespace {
// A value of `type` read whole; false when missing, of another type or unreadable.
bool QueryValue(HKEY key, const char* name, DWORD wantedType, std::vector<BYTE>& out)
{
    DWORD type = 0;
    DWORD bytes = 0;
    // With no buffer this call reports only the type and size.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != wantedType)
        return false;
    out.resize(bytes);
    if (bytes == 0) return true;
    // The value may change between the two calls: the type is checked again, a grown value fails,
    // and a shrunken one is trimmed below.
    if (RegQueryValueExA(key, name, nullptr, &type, out.data(), &bytes) != ERROR_SUCCESS || type != wantedType)
        return false;
    out.resize(bytes);
    return true;
}
}  // namespace

HRESULT CQWRegReadablePersistence::ReadValue(void* data, ULONG size, const char* name, ValueKind kind, VARTYPE type)
{
    if (!data || !name) return E_POINTER;
    // Other kinds succeed with `data` untouched and begin no transaction.
    if (kind != Scalar && kind != String && kind != Binary) return S_OK;
    HKEY key = OpenKey(false);
    if (!key) return E_FAIL;
    std::vector<BYTE> bytes;
    const bool ok = QueryValue(key, name, kind == Binary ? REG_BINARY : REG_SZ, bytes);
    RegCloseKey(key);
    if (!ok) return E_FAIL;

    if (kind == Binary) {
        // Binary data must match the caller's size exactly; a shorter or longer value is not
        // copied in part.
        if (bytes.size() != size) return E_FAIL;
        std::memcpy(data, bytes.data(), size);
        return S_OK;
    }
    // The stored text ends at its first zero, whether or not one was stored.
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A stored "42" with its zero is three bytes; this cuts the string to two, so the zero is not
    // parsed as text.
    text.resize(std::strlen(text.c_str()));
    if (kind == Scalar) return text.empty() ? E_FAIL : TextToScalar(text, data, size, type);
    // Strings: `size` bounds the caller's buffer, terminator included.
    if (size == 0 || text.size() + 1 > size) return E_FAIL;
    std::memcpy(data, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT CQWRegReadablePersistence::WriteValue(const void* data, ULONG size, const char* name, ValueKind kind,
                                              VARTYPE type)
{
    if (!data || !name) return E_POINTER;
    if (kind == Binary) {
        HKEY key = OpenKey(true);
        if (!key) return E_FAIL;
        const LONG rc = RegSetValueExA(key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
    }
    std::string text;
    // Converting first means that a value with no text form neither begins a transaction nor
    // creates the key.
    if (FAILED(ValueToText(data, size, kind, type, &text))) return E_FAIL;
    if (text.empty() && kind != String) return E_FAIL;
    HKEY key = OpenKey(true);
    if (!key) return E_FAIL;
    // The size of a REG_SZ value includes its terminating zero, hence the extra byte.
    const LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}
