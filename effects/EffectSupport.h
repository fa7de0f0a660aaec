// Pieces every effect filter shares: the serializer's key table, the area
// adjustment after a complete load, and per-stream buffers that grow only
// when a frame outgrows them.
#pragma once
#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "frame/EffectFilter.h"
#include "persist/Archive.h"

// One persisted parameter: its key, its field and the value a load starts from.
struct SettingKey {
    const char* key;
    std::atomic<LONG>* field;
    LONG defaultValue;
};

// Exchanges the keys in table order. A load first sets every field to its
// default, then stops at the first failing read with that read's result; a
// save stops at the first failing write.
HRESULT ExchangeSettings(CQWArchive& archive, const SettingKey* keys, size_t count);

// After a complete load: Left and Top at least 0, Right and Bottom at least 1.
void AdjustLoadedArea(CommonParams& common);

// Copies the pixels of every row, leaving the row padding alone.
void CopyFramePixels(const FrameBuffers& frame);

// Makes `buffer` hold at least `count` elements without ever shrinking it,
// so a steady stream allocates nothing. False when memory runs out.
template <class T>
bool EnsureSize(std::vector<T>& buffer, size_t count) noexcept
{
    if (buffer.size() >= count) return true;
    try {
        buffer.resize(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
