// Global memory handles over the heap, for memory blocks handed around by
// handle (memory streams). A handle is opaque: the bytes are reached only
// through GlobalLock, even for GMEM_FIXED blocks. Blocks may move on GlobalReAlloc;
// new bytes are always zero. Handles are not checked: pass only live ones or null.
#pragma once
#include "platform/com/types.h"

struct GlobalMemoryBlock;
using HGLOBAL = GlobalMemoryBlock*;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null when out of memory.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Resizes the block and returns its handle; null, with the block unchanged, when
// out of memory.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// The block's bytes (never null for a live handle, even at size 0); counts a lock.
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while locks remain, FALSE once the count is 0.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// Returns null once the block is freed; null is accepted.
HGLOBAL GlobalFree(HGLOBAL hMem);
