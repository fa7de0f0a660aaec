// The Lens filter: the picture seen through a dome of glass inscribed in the
// frame or the effect area.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "effects/EffectSupport.h"
#include "effects/IQMVLens.h"

// Where every pixel of a W x H lens region takes its colour from. The map
// depends only on the region's size and the refraction, so it is worked out
// once and reused until one of them changes.
class CLensMap {
public:
    static constexpr int32_t kOutside = INT32_MIN;
    // The mapping needs an index of at least 1.0; lower stored values count as this.
    static constexpr LONG kMinRefraction = 10;

    // Source pixel of region pixel (i, j), or false when it lies outside the
    // lens. Refractions below 10 count as 10.
    static bool Source(LONG width, LONG height, LONG refraction, LONG i, LONG j, LONG* col, LONG* row);

    // Sets aside room for a map of `pixels`; the frame path never allocates.
    void Reserve(size_t pixels);
    void Release();
    // Byte offsets from the region's first pixel to each pixel's source, row
    // by row, or kOutside; null when the map does not fit the room set aside.
    const int32_t* Prepare(LONG width, LONG height, ptrdiff_t stride, LONG refraction);

private:
    std::vector<int32_t> m_offsets;
    LONG m_width = -1;
    LONG m_height = -1;
    ptrdiff_t m_stride = 0;
    LONG m_refraction = 0;
};

class CQLensFilter : public CQEffectFilterBase<CQLensFilter, IQMVLens, kaleidos_desc::kLens> {
    using Row = kaleidos_desc::lens::Row;

public:
    // IQMVLens, beyond the common properties.
    HRESULT get_Refraction(LONG* value) override { return GetLong(m_refraction, value); }
    HRESULT put_Refraction(LONG value) override { return PutRow(m_refraction, value, Row::Refraction); }
    HRESULT get_KeepOriginalSurroundings(VARIANT_BOOL* value) override { return GetFlag(m_keepSurroundings, value); }
    HRESULT put_KeepOriginalSurroundings(VARIANT_BOOL value) override { return PutFlag(m_keepSurroundings, value); }

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

protected:
    using CQEffectFilterBase::CQEffectFilterBase;

private:
    // Runs the lens over a region of `width` x `height` pixels whose first
    // pixels are `src` and `dst`; `paintOutside` also writes the pixels
    // outside the lens (copied or white).
    void Render(const BYTE* src, BYTE* dst, LONG width, LONG height, ptrdiff_t stride, LONG refraction,
                bool paintOutside, bool keep);

    // Parameter block after the common fields: KeepOriginalSurroundings sits
    // between EffectAreaEnabled and the area, Refraction after it.
    std::atomic<LONG> m_keepSurroundings{Default(Row::KeepOriginalSurroundings)};
    std::atomic<LONG> m_refraction{Default(Row::Refraction)};
    CLensMap m_map;  // streaming thread and Start/StopStreaming only

public:
    static constexpr OwnField<CQLensFilter> kFields[] = {
        {Row::Refraction, &CQLensFilter::m_refraction},
        {Row::KeepOriginalSurroundings, &CQLensFilter::m_keepSurroundings},
    };
};
