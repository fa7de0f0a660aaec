// QMVKaleidosLib: the module's type library. Every dispatch call, page and
// property listing reads the interfaces' members from this one description.
#pragma once
#include "platform/com/typelib.h"

const TypeLibDesc& KaleidosTypeLib();

// Makes the library loadable from the path of the binary holding the filters
// (the module, or a program they are linked into). Safe to call repeatedly.
void RegisterKaleidosTypeLib();
// Takes it back from the platform, which outlives the module.
void UnregisterKaleidosTypeLib();
