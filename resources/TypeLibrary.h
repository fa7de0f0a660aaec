// QMVKaleidosLib: the module's type library, which the filters' IDispatch
// reads. The effect interfaces' members take their DISPIDs, help strings and
// enumerations from the effect descriptions.
#pragma once
#include "platform/com/typelib.h"

const TypeLibDesc& KaleidosTypeLib();

// Makes the library loadable from the path of the binary holding the filters
// (the module, or a program they are linked into). Safe to call repeatedly.
void RegisterKaleidosTypeLib();
// Takes it back from the platform, which outlives the module.
void UnregisterKaleidosTypeLib();
