// The module as every host meets it: its classes through the registry, or
// else its file and its DllGetClassObject; and result codes in words.
#pragma once
#include <string>

#include "kaleidos/host.h"
#include "platform/com/comptr.h"
#include "platform/media/interfaces.h"

namespace kaleidos_sdk {
using namespace kaleidos;

// "the video type is not accepted (VFW_E_TYPE_NOT_ACCEPTED, 0x8004022A)".
std::string ResultText(HRESULT hr);

// The module file used when a class is not registered: `path`, or when it
// is empty the one installed beside this library, else the one it was built with.
std::string ResolveModulePath(const std::string& path);

// A new object of class `clsid` asked for `riid`: from the registered module,
// else from the module file. `what` names it in errors. Throws Error.
void CreateObject(const GUID& clsid, REFIID riid, void** ppv, const std::string& modulePath, const std::string& what);

// Calls DllRegisterServer or DllUnregisterServer of the module file. Throws Error.
void CallModuleEntry(const std::string& modulePath, const char* entry);

}  // namespace kaleidos_sdk
