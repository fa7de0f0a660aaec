/*
 * Implements memory handles as a small header on the heap that points to a separate buffer. The
 * handle is the header, so it stays the same when GlobalReAlloc moves the bytes, but a pointer
 * from an earlier GlobalLock may then be stale. The flags are ignored, and a lock count doesn't
 * hold up a resize or a free.
 */
#include "platform/com/hglobal.h"

#include <cstdlib>
#include <cstring>
#include <new>

struct GlobalMemoryBlock {
    unsigned char* data;
    size_t size;
    size_t capacity; // at least 1, so the bytes always have an address
    UINT locks;
};

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    auto* block = new (std::nothrow) GlobalMemoryBlock{nullptr, 0, 0, 0};
    if (!block) return nullptr;
    const size_t capacity = dwBytes ? dwBytes : 1;
    block->data = static_cast<unsigned char*>(std::calloc(capacity, 1));
    if (!block->data) {
        delete block;
        return nullptr;
    }
    block->size = dwBytes;
    block->capacity = capacity;
    return block;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    if (!hMem) return nullptr;
    if (dwBytes > hMem->capacity) {
        // Grow geometrically so a stream written piece by piece stays linear.
        size_t capacity = hMem->capacity > SIZE_MAX / 2 ? dwBytes : hMem->capacity * 2;
        if (capacity < dwBytes) capacity = dwBytes;
        void* data = std::realloc(hMem->data, capacity);
        // If the doubled size can't be had, the exact one is tried. A failed realloc leaves the
        // old buffer intact, so the block is still usable.
        if (!data && capacity != dwBytes) data = std::realloc(hMem->data, capacity = dwBytes);
        if (!data) return nullptr;
        hMem->data = static_cast<unsigned char*>(data);
        hMem->capacity = capacity;
    }
    // Needed even when the buffer didn't grow: after shrinking from 8 bytes to 4, the old bytes
    // are still there and would reappear on growing back.
    if (dwBytes > hMem->size) std::memset(hMem->data + hMem->size, 0, dwBytes - hMem->size);
    hMem->size = dwBytes;
    return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    if (!hMem) return nullptr;
    ++hMem->locks;
    return hMem->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    if (!hMem || hMem->locks == 0) return FALSE;
    return --hMem->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) { return hMem ? hMem->size : 0; }

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem) {
        std::free(hMem->data);
        delete hMem;
    }
    return nullptr;
}
