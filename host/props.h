// A filter's properties as automation clients see them: names, member ids
// and types from its type information, values through IDispatch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"

namespace kaleidos_host {

struct EnumValue {
    std::string name;
    LONG value;
};

struct PropertyInfo {
    std::string name;
    DISPID id = 0;
    VARTYPE vt = VT_EMPTY;
    std::string help;
    bool readable = false;
    bool writable = false;
    std::string enumName;             // the enumeration it takes, when it is one
    std::vector<EnumValue> enumValues;
};

class FilterProperties {
public:
    // Reads the type information of `dispatch`; throws a module error without it.
    explicit FilterProperties(IDispatch* dispatch);

    const std::vector<PropertyInfo>& All() const { return m_props; }
    // The property `name` names without regard to case, or a usage error naming the closest.
    const PropertyInfo& Find(const std::string& name) const;

    // The value as text: integers in decimal, booleans true/false, enumerations by name.
    std::string Get(const PropertyInfo& p) const;
    bool GetLong(const PropertyInfo& p, LONG* value) const;
    // Parses `text` by the property's type and puts it; returns the value read
    // back when the filter clamped it, or "" when it took the value as given.
    std::string Set(const PropertyInfo& p, const std::string& text) const;

    // Every enumerator of the type library, for values given by name.
    const std::vector<EnumValue>& Enumerators() const { return m_enumerators; }

private:
    HRESULT Put(const PropertyInfo& p, VARIANT& value) const;
    HRESULT Fetch(const PropertyInfo& p, VARIANT* value) const;

    ComPtr<IDispatch> m_dispatch;
    std::vector<PropertyInfo> m_props;
    std::vector<EnumValue> m_enumerators;
};

// Parsing of command-line values; each throws a usage error naming `what`.
LONG ParseInteger(const std::string& text, const std::string& what);
bool ParseBoolean(const std::string& text, const std::string& what);

}  // namespace kaleidos_host
