// The binary the filters are built into, and its file name.
#pragma once
#include "platform/win32/base.h"

// The binary holding this code: libkaleidos.so when the filters are loaded as
// the module, the executable when they are linked into a program.
HMODULE ThisModule();

// Writes the absolute path of `module` (the executable for null) with a
// terminating zero and returns its length. A buffer too small receives the
// truncated, terminated path and the result is `size`; an unknown module or no
// buffer gives 0.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
