/*
 * Reads and writes a filter's properties by name and as text, through its IDispatch interface. The
 * constructor builds the property list from the filter's type information, joining getter and
 * setter into one entry and attaching the enumeration names. Find turns a name into an entry,
 * which Get and Set then take. Set parses the text by the entry's type, writes the value and, for
 * numbers and booleans, reads it back to report what the filter made of it. Names and texts that
 * do not fit are thrown as usage errors.
 */
#include "host/props.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "host/errors.h"
#include "host/names.h"
#include "host/pipeline.h"
#include "platform/com/bstr.h"
#include "platform/com/typelib.h"
#include "platform/com/variant.h"

namespace kaleidos_host {

namespace {
std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char holds for non-ASCII bytes;
    // hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Clears its VARIANT on every way out, freeing a string it holds. Copying is off because two
// copies would free the same string.
struct Variant {
    VARIANT v;
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};
}  // namespace

// The sign is taken off by hand before the prefix is looked for, so "-0x10" leaves "10" in base 16
// and gives -16. Positive hexadecimal wraps into the signed type: 0xC0C0C0C0 gives -1061109568.
LONG ParseInteger(const std::string& text, const std::string& what)
{
    const char* s = text.c_str();
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // strtoull would skip leading blanks and turn an empty string into 0, so both are refused
    // before the call.
    if (*s == '\0' || std::isspace(static_cast<unsigned char>(*s)))
        throw HostError(kExitUsage, what + ": \"" + text + "\" is not an integer");
    errno = 0;
    char* end = nullptr;
    const unsigned long long magnitude = std::strtoull(s, &end, base);
    // strtoull accepts a sign of its own; without the last two tests "--5" would pass.
    if (*end != '\0' || errno == ERANGE || *s == '-' || *s == '+')
        throw HostError(kExitUsage, what + ": \"" + text + "\" is not an integer");
    // Hexadecimal spans all 32 bits (colours such as 0xC0C0C0C0); decimal is signed.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull) return static_cast<LONG>(static_cast<uint32_t>(magnitude));
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    if (magnitude > static_cast<unsigned long long>(limit))
        throw HostError(kExitUsage, what + ": " + text + " is out of the 32-bit range");
    const long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return static_cast<LONG>(v);
}

bool ParseBoolean(const std::string& text, const std::string& what)
{
    const std::string t = Lower(text);
    if (t == "true" || t == "on" || t == "yes" || t == "1") return true;
    if (t == "false" || t == "off" || t == "no" || t == "0") return false;
    throw HostError(kExitUsage, what + ": \"" + text + "\" is not a boolean (true/false, on/off, yes/no, 1/0)");
}

FilterProperties::FilterProperties(IDispatch* dispatch) : m_dispatch(dispatch)
{
    ComPtr<ITypeInfo> info;
    const HRESULT hr = dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !info) throw HostError(kExitModule, "the filter offers no type information: " + ResultText(hr));
    const TypeDesc* type = info->Describe();
    if (!type) throw HostError(kExitModule, "the filter's type information is empty");

    const TypeLibDesc* lib = nullptr;
    ComPtr<ITypeLib> library;
    UINT index = 0;
    if (SUCCEEDED(info->GetContainingTypeLib(library.ReleaseAndGetAddressOf(), &index)) && library)
        lib = library->Describe();
    std::vector<const TypeDesc*> enums;
    if (lib)
        for (const TypeDesc& t : lib->types)
            if (t.kind == TypeKind::Enum) {
                enums.push_back(&t);
                // Gathers the values of all the library's enumerations; Set falls back on them for
                // an integer property that has no enumeration of its own.
                for (const EnumValueDesc& v : t.values) m_enumerators.push_back({v.name, v.value});
            }

    for (const MemberDesc& m : type->members) {
        if (m.kind == MemberKind::Method) continue;
        PropertyInfo* p = nullptr;
        // Getter and setter of a property are separate members with the same dispatch id, so the
        // id decides whether an entry exists already. The pointer is looked up anew for each
        // member, since push_back may move the entries.
        for (PropertyInfo& q : m_props)
            if (q.id == m.dispid) p = &q;
        if (!p) {
            m_props.push_back(PropertyInfo{});
            p = &m_props.back();
            p->name = m.name;
            p->id = m.dispid;
        }
        if (m.kind == MemberKind::PropertyGet) {
            p->readable = true;
            p->vt = m.resultType;
        } else {
            p->writable = true;
            // The setter's type counts only while none is known, whereas a getter overwrites it,
            // so the getter's type wins in either order.
            if (!m.params.empty() && p->vt == VT_EMPTY) p->vt = m.params[0].vt;
        }
        if (p->help.empty()) p->help = m.help;
    }
    // An enumeration-valued member names the enumeration's alias.
    for (const MemberDesc& m : type->members) {
        // Getter and setter may both carry the type name. The test for an empty enumName lets the
        // first match fill in the values and keeps the other member from adding them again.
        if (m.typeName.empty()) continue;
        for (PropertyInfo& p : m_props)
            if (p.id == m.dispid && p.enumName.empty())
                for (const TypeDesc* e : enums)
                    if (e->alias == m.typeName || e->name == m.typeName) {
                        p.enumName = m.typeName;
                        for (const EnumValueDesc& v : e->values) p.enumValues.push_back({v.name, v.value});
                    }
    }
}

// The result refers to an element of m_props, so it must not outlive this object.
const PropertyInfo& FilterProperties::Find(const std::string& name) const
{
    // The dispatch interface itself resolves the name.
    std::u16string wide = Utf8ToUtf16(name);
    LPOLESTR names[1] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (SUCCEEDED(m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        for (const PropertyInfo& p : m_props)
            if (p.id == id) return p;
    // Also reached when the name resolves to a method, since the constructor leaves methods out of
    // the list.
    std::vector<std::string> all;
    for (const PropertyInfo& p : m_props) all.push_back(p.name);
    throw HostError(kExitUsage, "unknown property \"" + name + "\"; did you mean " + Closest(name, all) + "?");
}

HRESULT FilterProperties::Fetch(const PropertyInfo& p, VARIANT* value) const
{
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return m_dispatch->Invoke(p.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
}

HRESULT FilterProperties::Put(const PropertyInfo& p, VARIANT& value) const
{
    // Automation requires the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS args{&value, &named, 1, 1};
    EXCEPINFO exc{};
    UINT argErr = 0;
    const HRESULT hr = m_dispatch->Invoke(p.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &args, nullptr,
                                          &exc, &argErr);
    // The caller owns the strings Invoke may fill in. They start out null, which SysFreeString
    // accepts.
    SysFreeString(exc.bstrSource);
    SysFreeString(exc.bstrDescription);
    SysFreeString(exc.bstrHelpFile);
    return hr;
}

bool FilterProperties::GetLong(const PropertyInfo& p, LONG* value) const
{
    Variant v, asLong;
    if (FAILED(Fetch(p, &v.v))) return false;
    // Brings booleans and the integer types to one form; a true VT_BOOL reads as -1.
    if (FAILED(VariantChangeType(&asLong.v, &v.v, 0, VT_I4))) return false;
    *value = asLong.v.lVal;
    return true;
}

std::string FilterProperties::Get(const PropertyInfo& p) const
{
    Variant v;
    const HRESULT hr = Fetch(p, &v.v);
    // A failed read comes back as text, such as "(E_FAIL (0x80004005))", not as an exception.
    if (FAILED(hr)) return "(" + ResultText(hr) + ")";
    switch (v.v.vt) {
        case VT_BOOL: return v.v.boolVal ? "true" : "false";
        case VT_BSTR: return BstrToUtf8(v.v.bstrVal);
        case VT_I4:
            // If two names share a value, the first listed is shown; a value without a name is
            // shown as a number.
            for (const EnumValue& e : p.enumValues)
                if (e.value == v.v.lVal) return e.name;
            return std::to_string(v.v.lVal);
        default: {
            Variant text;
            if (SUCCEEDED(VariantChangeType(&text.v, &v.v, 0, VT_BSTR))) return BstrToUtf8(text.v.bstrVal);
            return "?";
        }
    }
}

// Returns "" when the filter kept the value or no comparison is possible, otherwise the text of
// the value it holds instead.
std::string FilterProperties::Set(const PropertyInfo& p, const std::string& text) const
{
    if (!p.writable) throw HostError(kExitUsage, "property " + p.name + " is read-only");
    Variant value;
    LONG wanted = 0;
    bool compare = true;
    if (p.vt == VT_BOOL) {
        const bool b = ParseBoolean(text, p.name);
        value.v.vt = VT_BOOL;
        value.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        wanted = b ? -1 : 0;
    } else if (p.vt == VT_I4 || p.vt == VT_UI4 || p.vt == VT_I2 || p.vt == VT_INT) {
        bool byName = false;
        const std::vector<EnumValue>& names = p.enumValues.empty() ? m_enumerators : p.enumValues;
        // There is no early exit, so if several enumerators fold to the same text, the last one
        // counts.
        for (const EnumValue& e : names)
            if (Fold(e.name) == Fold(text)) {
                wanted = e.value;
                byName = true;
            }
        if (!byName) {
            // Text starting with a digit or a minus goes to ParseInteger even for an enumeration.
            // Empty text counts as a wrong name here, with 'x' standing in for its first
            // character.
            if (!p.enumValues.empty() && !std::isdigit(static_cast<unsigned char>(text.empty() ? 'x' : text[0])) &&
                text[0] != '-') {
                std::vector<std::string> all;
                for (const EnumValue& e : p.enumValues) all.push_back(e.name);
                throw HostError(kExitUsage, p.name + ": \"" + text + "\" is not a " + p.enumName + " value; did you mean " +
                                                Closest(text, all) + "?");
            }
            wanted = ParseInteger(text, p.name);
        }
        value.v.vt = VT_I4;
        value.v.lVal = wanted;
    } else if (p.vt == VT_BSTR) {
        value.v.vt = VT_BSTR;
        value.v.bstrVal = BstrFromUtf8(text);
        compare = false;
    } else {
        throw HostError(kExitUsage, "property " + p.name + " cannot be set from the command line");
    }
    const HRESULT hr = Put(p, value.v);
    if (FAILED(hr)) throw HostError(kExitUsage, "cannot set " + p.name + " to " + text + ": " + ResultText(hr));
    if (!compare || !p.readable) return "";
    LONG got = 0;
    if (!GetLong(p, &got)) return "";
    // Booleans are compared by truth alone, since a filter may report true as 1 or as -1.
    if (p.vt == VT_BOOL) return (got != 0) == (wanted != 0) ? "" : Get(p);
    // If 300 is set and the filter limits it to 255, this returns "255".
    return got == wanted ? "" : Get(p);
}

}  // namespace kaleidos_host
