// The Lens filter: the picture seen through a dome of glass inscribed in the
// frame or the effect area.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "effects/EffectSupport.h"
#include "effects/IQMVLens.h"

// Where every pixel of a W x H lens region takes its colour from. The map
// depends only on the region's size, its row stride and the refraction, so
// it is worked out once and reused until one of them changes.
//
// The pixels inside the ellipse form one run per row (the inside test only
// grows stricter as a pixel moves away from the centre column), so the map
// holds, per row, where its run starts and the source of each pixel in it.
class CLensMap {
public:
    // The mapping needs an index of at least 1.0; lower stored values count as this.
    static constexpr LONG kMinRefraction = 10;

    // Source pixel of region pixel (i, j), or false when it lies outside the
    // lens. Refractions below 10 count as 10.
    static bool Source(LONG width, LONG height, LONG refraction, LONG i, LONG j, LONG* col, LONG* row);

    // Sets aside room for a map of `pixels` in `rows` rows; the frame path
    // never allocates.
    void Reserve(size_t pixels, size_t rows);
    void Release();
    // Builds the map unless it holds this geometry already; false when it
    // does not fit the room set aside.
    bool Prepare(LONG width, LONG height, ptrdiff_t stride, LONG refraction);

    // Row j's run of inside pixels: columns first .. first + count - 1, whose
    // sources lie at these byte offsets from the region's first pixel.
    LONG RunStart(LONG j) const { return m_runStart[static_cast<size_t>(j)]; }
    LONG RunLength(LONG j) const { return m_width - 2 * RunStart(j); }
    const int32_t* RunSources(LONG j) const { return m_offsets.data() + m_runAt[static_cast<size_t>(j)]; }
    // The largest offset: with three bytes after it readable, pixels may be
    // read four bytes at a time.
    int32_t LastSource() const { return m_lastSource; }

private:
    void BuildRowPair(LONG j, ptrdiff_t stride, double n);

    std::vector<int32_t> m_offsets;
    std::vector<LONG> m_runStart;
    std::vector<size_t> m_runAt;
    LONG m_width = -1;
    LONG m_height = -1;
    ptrdiff_t m_stride = 0;
    LONG m_refraction = 0;
    int32_t m_lastSource = 0;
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
    // Runs the lens over rows j0 .. j1 - 1 of a region of `width` x `height`
    // pixels whose first pixels are `src` and `dst`, writing every pixel of
    // them: outside the lens copied (`keep`) or white. `srcEnd` is the end of
    // the source buffer. Uses the map when `mapped`.
    void RenderRows(const BYTE* src, BYTE* dst, const BYTE* srcEnd, LONG width, LONG height, ptrdiff_t stride,
                    LONG refraction, bool keep, bool mapped, LONG j0, LONG j1) const;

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
