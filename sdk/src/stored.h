// The user's stored settings of one effect, taken as they are and put back
// exactly, value for value, or removed when there were none.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kaleidos/host.h"

namespace kaleidos_sdk {
using namespace kaleidos;

class StoredSettings {
public:
    // Reads the per-user key `key` (its values as they are stored).
    static StoredSettings Take(const std::string& key);
    // Makes the key hold exactly what it held when taken; nothing when empty.
    void Restore() const noexcept;

private:
    struct Value {
        std::string name;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        bool operator==(const Value&) const = default;
    };
    static bool Read(const std::string& key, std::vector<Value>* values);

    std::string m_key;
    std::string m_existingAncestor;  // the longest part of the key's path that existed
    bool m_taken = false;
    bool m_existed = false;
    std::vector<Value> m_values;
};

}  // namespace kaleidos_sdk
