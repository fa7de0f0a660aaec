// The module's load-time state: the objects built before its entry work, the
// module handle kept for its file name, and the entry work itself.
#pragma once
#include <optional>
#include <string>

#include "platform/com/types.h"

// The wide string "PARAMETERS" allocated when the module loads; null only if
// that allocation failed, in which case the module refuses to serve.
const OLECHAR* ParametersName();
bool ModuleUsable();

// The module's full file name in 8-bit text.
std::string ModulePath();
// Test programs that link the module statically register it under another
// path; nullopt goes back to the module's own.
void SetModulePathOverride(std::optional<std::string> path);
