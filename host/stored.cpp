#include "host/stored.h"

#include <cstdio>

#include "effects/Descriptions.h"
#include "host/errors.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace kaleidos_host {

namespace {
std::string Problem(HKEY root, bool write, LONG* code)
{
    std::string path, problem;
    *code = RegCheckHive(root, write, &path, &problem);
    if (*code == ERROR_SUCCESS) return std::string();
    return "the registry " + (path.empty() ? std::string() : path + " ") + problem;
}

// Why the stored text of one setting does not load, as the filter reads it:
// a REG_SZ holding a signed decimal number.
std::string Unreadable(HKEY key, const char* name)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "it is missing";
    if (type != REG_SZ) return "it is not text";
    std::string text(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return "it cannot be read";
    text.resize(text.find('\0') == std::string::npos ? size : text.find('\0'));
    if (text.empty()) return "it is empty";
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = BstrFromUtf8(text);
    const HRESULT hr = VariantChangeType(&v, &v, 0, VT_I4);
    VariantClear(&v);
    return SUCCEEDED(hr) ? std::string() : "\"" + text + "\" is not a number that fits";
}
}  // namespace

void RequireRegistry(HKEY root, bool write, const std::string& doing)
{
    LONG code = ERROR_SUCCESS;
    const std::string problem = Problem(root, write, &code);
    if (code != ERROR_SUCCESS) throw HostError(kExitInput, "cannot " + doing + ": " + problem);
}

std::string RegistryProblem(HKEY root)
{
    LONG code = ERROR_SUCCESS;
    return Problem(root, false, &code);
}

void WarnAboutUnreadableSettings(const kaleidos::EffectInfo& effect)
{
    // The stored order is the description's: the filter reads in that order.
    const kaleidos_desc::Effect* desc = nullptr;
    for (const kaleidos_desc::Effect* d : kaleidos_desc::kEffects)
        if (effect.settingsKey == d->settingsKey) desc = d;
    HKEY key = nullptr;
    if (!desc || RegOpenKeyExA(HKEY_CURRENT_USER, desc->settingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    char first[2];
    DWORD length = sizeof first;
    const LONG any = RegEnumValueA(key, 0, first, &length, nullptr, nullptr, nullptr, nullptr);
    // Nothing stored yet: the defaults are what there is.
    if (any == ERROR_SUCCESS || any == ERROR_MORE_DATA) {
        for (uint8_t row : desc->storedOrder) {
            const char* name = desc->params[row].key;
            const std::string why = Unreadable(key, name);
            if (why.empty()) continue;
            // The filter reads its settings in this order and stops at the first it cannot read.
            std::fprintf(stderr,
                         "kaleidos: warning: the stored %s setting %s cannot be read (%s); it and the settings "
                         "stored after it take their defaults, and the stored values stay until saved\n",
                         effect.title.c_str(), name, why.c_str());
            break;
        }
    }
    RegCloseKey(key);
}

}  // namespace kaleidos_host
