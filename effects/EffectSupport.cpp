#include "effects/EffectSupport.h"

#include <cstring>

HRESULT ExchangeSettings(CQWArchive& archive, const kaleidos_desc::Effect& desc, std::atomic<LONG>* const* fields)
{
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

void FillAroundArea(const FrameBuffers& frame, const EffectArea& area, LONG first, LONG last,
                    Surroundings surroundings)
{
    // Runs of bytes: the whole stride of a row outside the area, the parts
    // left and right of the area in a row across it.
    const size_t rowBytes = static_cast<size_t>(frame.stride < 0 ? -frame.stride : frame.stride);
    auto fill = [&](ptrdiff_t at, size_t bytes) {
        if (bytes == 0) return;
        if (surroundings == Surroundings::Copy)
            std::memcpy(frame.dstBase + at, frame.srcBase + at, bytes);
        else
            std::memset(frame.dstBase + at, 255, bytes);
    };
    const LONG areaEnd = area.originRow + area.Height();
    const size_t leftBytes = static_cast<size_t>(area.left) * 3;
    const size_t areaBytes = static_cast<size_t>(area.Width()) * 3;
    for (LONG y = first; y < last; ++y) {
        const ptrdiff_t row = frame.DstRow(y) - frame.dstBase;
        if (y < area.originRow || y >= areaEnd || areaBytes == 0) {
            fill(row, rowBytes);
        } else {
            fill(row, leftBytes);
            fill(row + static_cast<ptrdiff_t>(leftBytes + areaBytes), rowBytes - leftBytes - areaBytes);
        }
    }
}

void GatherPixels(BYTE* dst, const BYTE* src, const int32_t* from, LONG n, bool wideReads)
{
    if (n <= 0) return;
    LONG i = 0;
    if (wideReads) {
        // Each store's fourth byte is the next pixel's first, written right after.
        for (; i < n - 1; ++i, dst += 3) {
            uint32_t v;
            std::memcpy(&v, src + from[i], 4);
            std::memcpy(dst, &v, 4);
        }
    }
    for (; i < n; ++i, dst += 3) std::memcpy(dst, src + from[i], 3);
}
