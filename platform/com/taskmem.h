// Task memory: the allocator whose blocks may cross an interface, freed by
// whoever receives them.
#pragma once
#include "platform/com/types.h"

// A zero-byte request still gives a distinct block. Null when out of memory.
LPVOID CoTaskMemAlloc(SIZE_T cb);
// Null pv allocates; cb 0 with a block frees it and returns null. On failure the
// old block is kept and null is returned.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);
