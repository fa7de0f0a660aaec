/*
 * Works out why a settings file was refused by reading it again and returning the first problem as
 * a phrase. ImportProblem chooses between XmlProblem and IniProblem by whether the file loads as
 * XML. Both walk the effect's keys in stored order and require each to have a value that IsNumber
 * accepts, so the key they name is the first one that fails. An empty string means no problem was
 * found.
 */
#include "sdk/src/settingsfile.h"

#include <cctype>
#include <memory>
#include <vector>

#include "effects/Descriptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win32/profile.h"
#include "platform/xml/dom.h"

namespace kaleidos_sdk {

namespace {

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether the stores' text-to-number rule takes `text`.
bool IsNumber(const std::string& text)
{
    // The conversion to a 32-bit integer is done in place, so `v` is both source and target.
    // VariantClear then frees whatever it ends up holding, the string after a failure or nothing
    // after success.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = BstrFromUtf8(text);
    const bool ok = v.bstrVal && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4));
    VariantClear(&v);
    return ok;
}

// The keys in the order the filter reads them: the first that fails ends the load.
std::vector<const char*> StoredKeys(const kaleidos_desc::Effect& effect)
{
    std::vector<const char*> keys;
    // storedOrder holds indexes into `params`, which may be arranged differently.
    for (uint8_t row : effect.storedOrder) keys.push_back(effect.params[row].key);
    return keys;
}

// The text of the last non-empty child of `parameters` named `key` without
// regard to case, as the store looks values up; false when there is none.
bool Lookup(const XMLDOMNodeList& children, LONG count, const char* key, std::string* value)
{
    bool found = false;
    for (LONG i = 0; i < count; ++i) {
        XMLDOMNode child;
        std::string name, text;
        if (children.get_item(i, &child) != S_OK || FAILED(child.get_nodeName(&name))) continue;
        // Empty elements are skipped and do not erase an earlier value: children holding 5, then
        // nothing, then 7 give 7, while 5 followed by an empty one gives 5.
        if (Lower(name) != Lower(key) || FAILED(child.get_text(&text)) || text.empty()) continue;
        *value = text;
        found = true;
    }
    return found;
}

std::string XmlProblem(const XMLDOMDocument& doc, const kaleidos_desc::Effect& effect)
{
    XMLDOMNodeList lists;
    XMLDOMNode parameters;
    if (FAILED(doc.getElementsByTagName("PARAMETERS", &lists)) || lists.get_item(0, &parameters) != S_OK)
        return "it is XML without a PARAMETERS element";
    XMLDOMNodeList children;
    LONG count = 0;
    // With no readable children the count is zero, so the first key is reported as missing.
    if (FAILED(parameters.get_childNodes(&children)) || FAILED(children.get_length(&count))) count = 0;
    for (const char* key : StoredKeys(effect)) {
        std::string value;
        // Before calling the key missing, look for the first stored key of each other effect; a
        // hit gives the more helpful message that the file belongs to that effect.
        if (!Lookup(children, count, key, &value)) {
            // Settings of another effect, as often as not.
            for (const kaleidos_desc::Effect* other : kaleidos_desc::kEffects)
                if (other != &effect && Lookup(children, count, StoredKeys(*other).front(), &value))
                    return std::string("it holds ") + other->title + " settings, not " + effect.title + " ones";
            return std::string("it has no <") + key + "> value in PARAMETERS";
        }
        if (!IsNumber(value)) return std::string("<") + key + "> holds \"" + value + "\", which is not a number";
    }
    return "";
}

std::string IniProblem(const std::string& path, const kaleidos_desc::Effect& effect)
{
    char buffer[260];
    const std::string section = effect.displayName;
    std::vector<char> keys(1 << 16);
    // A null key name asks for the list of keys in the section, so zero means that the section is
    // absent or has no keys.
    const DWORD listed = GetPrivateProfileStringA(section.c_str(), nullptr, nullptr, keys.data(),
                                                  static_cast<DWORD>(keys.size()), path.c_str());
    if (listed == 0) {
        // A null section name lists the sections, each ended by a zero and the whole list by an
        // empty string. The vector starts zeroed, so the loop below stops at once if nothing was
        // written.
        std::vector<char> names(1 << 16);
        GetPrivateProfileStringA(nullptr, nullptr, nullptr, names.data(), static_cast<DWORD>(names.size()), path.c_str());
        std::string found;
        for (const char* n = names.data(); *n; n += std::char_traits<char>::length(n) + 1)
            found += (found.empty() ? "[" : ", [") + std::string(n) + "]";
        return "it is neither settings XML nor an INI file with a section [" + section + "]" +
               (found.empty() ? "" : " (its sections: " + found + ")");
    }
    for (const char* key : StoredKeys(effect)) {
        // The default is empty, so a length of zero covers both a missing key and one without a
        // value.
        const DWORD got = GetPrivateProfileStringA(section.c_str(), key, "", buffer, sizeof buffer, path.c_str());
        if (got == 0) return std::string("its section [") + section + "] has no value for " + key;
        const std::string value(buffer, got);
        if (!IsNumber(value)) return std::string(key) + "=" + value + " is not a number";
    }
    return "";
}

}  // namespace

std::string ImportProblem(const std::string& path, const kaleidos_desc::Effect& effect)
{
    // The same order as the import: XML when the file loads as XML, else INI.
    std::unique_ptr<XMLDOMDocument> doc;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // load must both return S_OK and set the flag; anything else sends the file to the INI check.
    if (SUCCEEDED(XMLDOMDocument::Create(&doc)) && doc->load(path, &loaded) == S_OK && loaded == VARIANT_TRUE)
        return XmlProblem(*doc, effect);
    return IniProblem(path, effect);
}

}  // namespace kaleidos_sdk
