// Self-registration: class keys, the filters in the default category and in
// the module's own category, the version values and the type library.
#pragma once
#include <string>

#include "platform/com/types.h"

HRESULT RegisterServer();
HRESULT UnregisterServer();

// Loads the type library built into the module at `path` and registers it;
// failures are traced and, with `showMessages`, shown in a message box.
HRESULT RegisterTypeLibrary(const std::string& path, bool showMessages);

inline constexpr char kVersionKeyPath[] = "SOFTWARE\\QUIL Technologies, Inc.\\DShow\\Filters\\Kaleidos";
inline constexpr char16_t kCategoryName[] = u"QWMM Video Processors";
