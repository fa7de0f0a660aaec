#include "effects/EffectSupport.h"

#include <cstring>

HRESULT ExchangeSettings(CQWArchive& archive, const SettingKey* keys, size_t count)
{
    if (archive.IsLoading()) {
        for (size_t i = 0; i < count; ++i) keys[i].field->store(keys[i].defaultValue, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < count; ++i) {
        const HRESULT hr = ExchangeLong(archive, *keys[i].field, keys[i].key);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void AdjustLoadedArea(CommonParams& common)
{
    auto atLeast = [](std::atomic<LONG>& field, LONG low) {
        if (field.load(std::memory_order_relaxed) < low) field.store(low, std::memory_order_relaxed);
    };
    atLeast(common.left, 0);
    atLeast(common.top, 0);
    atLeast(common.right, 1);
    atLeast(common.bottom, 1);
}

void CopyFramePixels(const FrameBuffers& frame)
{
    const size_t bytes = static_cast<size_t>(frame.width) * 3;
    for (LONG y = 0; y < frame.height; ++y) std::memcpy(frame.DstRow(y), frame.SrcRow(y), bytes);
}
