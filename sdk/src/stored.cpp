/*
 * Takes a snapshot of one registry key under HKEY_CURRENT_USER and later puts it back. Take
 * records the values, or, when the key is absent, the nearest ancestor that existed. Restore reads
 * the key again and does nothing if it is unchanged; otherwise it rewrites the values, or deletes
 * the key and the emptied parents below that ancestor. Only the key's own values are recorded, not
 * its subkeys.
 */
#include "sdk/src/stored.h"

#include "platform/win32/registry.h"

namespace kaleidos_sdk {
using namespace kaleidos;

bool StoredSettings::Read(const std::string& key, std::vector<Value>* values)
{
    values->clear();
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nameLength = sizeof name;
        DWORD type = 0, size = 0;
        // The enumeration gives the name, type and data size; the data itself is fetched by the
        // query below into a buffer of that size.
        if (RegEnumValueA(handle, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        Value v{std::string(name, nameLength), type, std::vector<uint8_t>(size)};
        if (size > 0 && RegQueryValueExA(handle, v.name.c_str(), nullptr, &type, v.data.data(), &size) != ERROR_SUCCESS)
            continue;
        v.data.resize(size);
        values->push_back(std::move(v));
    }
    RegCloseKey(handle);
    return true;
}

namespace {
bool Exists(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// A key that cannot be opened counts as not empty, which makes the climb in Restore stop there.
bool Empty(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    char name[1024];
    DWORD length = sizeof name;
    const bool noValue = RegEnumValueA(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
    // The call above used `length` for its result, so it must be set back to the buffer size.
    length = sizeof name;
    const bool noKey = RegEnumKeyExA(handle, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
    RegCloseKey(handle);
    return noValue && noKey;
}
}  // namespace

StoredSettings StoredSettings::Take(const std::string& key)
{
    StoredSettings s;
    s.m_key = key;
    s.m_taken = true;
    s.m_existed = Read(key, &s.m_values);
    // Climb until a parent exists: for A\B\C with only A present, B is tried and rejected and A is
    // recorded. If no parent exists the ancestor is left empty.
    if (!s.m_existed) {
        std::string path = key;
        for (;;) {
            const size_t slash = path.rfind('\\');
            if (slash == std::string::npos) {
                path.clear();
                break;
            }
            path.resize(slash);
            if (Exists(path)) break;
        }
        s.m_existingAncestor = path;
    }
    return s;
}

void StoredSettings::Restore() const noexcept
{
    if (!m_taken) return;
    try {
        std::vector<Value> now;
        const bool exists = Read(m_key, &now);
        // The comparison includes the order of the values, so the same values listed differently
        // are written again.
        if (exists == m_existed && now == m_values) return;
        if (!m_existed) {
            RegDeleteTreeA(HKEY_CURRENT_USER, m_key.c_str());
            // The keys above it that the filter's commit created go too, when nothing else uses them.
            std::string path = m_key;
            for (;;) {
                const size_t slash = path.rfind('\\');
                if (slash == std::string::npos) break;
                path.resize(slash);
                // Parents are removed from the bottom up. With A recorded as ancestor of A\B\C,
                // A\B goes if it is empty, and the length test stops the climb at A, which was
                // there before.
                if (path.size() <= m_existingAncestor.size() || !Empty(path)) break;
                RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
            }
            return;
        }
        HKEY handle = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr) != ERROR_SUCCESS)
            return;
        // Everything present now is deleted first, so values added since the snapshot do not
        // survive; then the recorded ones are written with their original types and bytes.
        for (const Value& v : now) RegDeleteValueA(handle, v.name.c_str());
        for (const Value& v : m_values)
            RegSetValueExA(handle, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        RegCloseKey(handle);
    } catch (...) {
        // Nothing may escape a destructor; the settings stay as the filter left them.
    }
}

}  // namespace kaleidos_sdk
