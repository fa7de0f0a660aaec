/*
 * Carries out the shared part of an effect's settings exchange. Serialize collects field pointers
 * in row order, taking the common ones from CommonField, and hands them to ExchangeSettings;
 * AdjustLoadedArea follows only when a load succeeded. CopyFramePixels is separate: an effect
 * passes the picture through with it when its buffers cannot be had.
 */
#include "effects/EffectSupport.h"

#include <cstring>

HRESULT ExchangeSettings(CQWArchive& archive, const kaleidos_desc::Effect& desc, std::atomic<LONG>* const* fields)
{
    // Defaults go in before the first read because the loop below returns on failure; rows it
    // never reached then hold defaults, not values from before the load.
    if (archive.IsLoading()) {
        for (size_t r = 0; r < desc.params.size(); ++r)
            fields[r]->store(desc.params[r].defaultValue, std::memory_order_relaxed);
    }
    for (uint8_t r : desc.storedOrder) {
        const HRESULT hr = ExchangeLong(archive, *fields[r], desc.params[r].key);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

std::atomic<LONG>* CommonField(CommonParams& common, const kaleidos_desc::Param& row)
{
    const std::string_view name = row.name;
    if (name == "Enabled") return &common.enabled;
    if (name == "EffectAreaEnabled") return &common.effectAreaEnabled;
    if (name == "Left") return &common.left;
    if (name == "Top") return &common.top;
    if (name == "Right") return &common.right;
    if (name == "Bottom") return &common.bottom;
    return nullptr;
}

void AdjustLoadedArea(CommonParams& common)
{
    auto atLeast = [](std::atomic<LONG>& field, LONG low) {
        if (field.load(std::memory_order_relaxed) < low) field.store(low, std::memory_order_relaxed);
    };
    // A stored Left of -5 becomes 0 and a Right of 0 becomes 1; larger values pass unchanged.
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
