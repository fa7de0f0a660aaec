// The module's resources: string table and dialog templates, attached to the
// module's instance.
#pragma once
#include "platform/win32/dialog.h"

inline constexpr UINT IDS_ABOUT_TITLE = 1;

// Attaches the resources to ThisModule() and makes them the pages' resources.
// Safe to call more than once.
void RegisterKaleidosResources();
// Takes them back from the window layer, which outlives the module.
void UnregisterKaleidosResources();
HINSTANCE KaleidosResourceInstance();

// The module's string table and templates (for tests and other tables).
const ResourceModule& KaleidosResources();
