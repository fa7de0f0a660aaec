// The Bump Map filter: the picture lit as if embossed. A height map (the video
// itself, or a picture handed over with SetMapBuffer) becomes a relief, and
// every pixel is darkened by how its point of the relief faces the light.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "effects/EffectSupport.h"
#include "effects/IQMVBumpMap.h"

class CQBumpMapFilter : public CQEffectFilterBase<CQBumpMapFilter, IQMVBumpMap, kaleidos_desc::kBumpMap> {
    using Row = kaleidos_desc::bumpmap::Row;

public:
    // IQMVBumpMap, beyond the common properties.
    HRESULT get_LightAngle(LONG* value) override { return GetLong(m_lightAngle, value); }
    HRESULT put_LightAngle(LONG value) override { return PutLight(m_lightAngle, value, Row::LightAngle); }
    HRESULT get_Elevation(LONG* value) override { return GetLong(m_elevation, value); }
    HRESULT put_Elevation(LONG value) override { return PutLight(m_elevation, value, Row::Elevation); }
    HRESULT get_Depth(LONG* value) override { return GetLong(m_depth, value); }
    HRESULT put_Depth(LONG value) override { return PutLight(m_depth, value, Row::Depth); }
    HRESULT get_XOffset(LONG* value) override { return GetLong(m_xOffset, value); }
    HRESULT put_XOffset(LONG value) override;
    HRESULT get_YOffset(LONG* value) override { return GetLong(m_yOffset, value); }
    HRESULT put_YOffset(LONG value) override;
    HRESULT get_Ambient(LONG* value) override { return GetLong(m_ambient, value); }
    HRESULT put_Ambient(LONG value) override { return PutRow(m_ambient, value, Row::Ambient); }
    HRESULT get_UseBuffer(VARIANT_BOOL* value) override { return GetFlag(m_useBuffer, value); }
    HRESULT put_UseBuffer(VARIANT_BOOL value) override { return PutFlag(m_useBuffer, value); }
    HRESULT get_Invert(VARIANT_BOOL* value) override { return GetFlag(m_invert, value); }
    HRESULT put_Invert(VARIANT_BOOL value) override;
    HRESULT SetMapBuffer(BYTE* pBuffer, LONG lWidth, LONG lHeight) override;

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Transform24(IMediaSample* in, IMediaSample* out) override;

    void ProcessFrame(const FrameBuffers& frame) override;
    void ProcessArea(const FrameBuffers& frame, const EffectArea& area) override;

    // What the light values came to at the last frame that computed them.
    struct LightValues {
        LONG lightX = 0;
        LONG lightY = 0;
        LONG depthSquared = 0;   // (1530 / Depth)^2
        LONG depthLightZ = 0;    // (1530 / Depth) x light z
        LONG lightZ = 0;
        double sinElevation = 0;
        BYTE gray[256] = {};
    };
    const LightValues& Light() const { return m_light; }
    // The gray level index of a pixel (b0, b1, b2): the same as
    // trunc(b1 x 0.59 + b0 x 0.3 + b2 x 0.11 + 0.001 + 0.5) in double for
    // every pixel, in integers.
    static uint8_t GrayIndex(uint8_t b0, uint8_t b1, uint8_t b2);
    // The height-map image of the current stream (empty when there is none).
    const std::vector<BYTE>& HeightMap() const { return m_heightMap; }

protected:
    using CQEffectFilterBase::CQEffectFilterBase;
    void ClampToFrame(LONG width, LONG height) override;
    void AfterLoad(bool complete) override;

private:
    // Where view row y of a picture starts: byte offset first + y x stride.
    struct RowView {
        ptrdiff_t first;
        ptrdiff_t stride;
    };

    HRESULT PutLight(std::atomic<LONG>& field, LONG value, size_t row);
    // Clamps an offset to its row's range for a frame of width x rows.
    static void ClampOffset(std::atomic<LONG>& field, LONG value, size_t row, LONG width, LONG rows);

    // Sizes the height-map image and gray rows for `width` x `height` and
    // fills the image from the work copy or white; false (and no state) when
    // memory runs out.
    bool PrepareStream(LONG width, LONG height);
    void ReleaseStream();
    // What the height-map image is made of for one frame: the sw x sh source
    // picture whose view row j starts at src + srcFirst + j x srcStride,
    // placed at (xOffset, yOffset) on white; no source leaves it all white.
    struct Placement {
        bool rebuild;  // false: the image stays as it was
        const BYTE* src;
        ptrdiff_t srcFirst, srcStride;
        LONG sw, sh, xOffset, yOffset;
    };
    // The region a frame shades: m x n pixels from column `left`, its view
    // row y at view row origin + y (input, output and height map alike).
    struct ShadeRegion {
        LONG left, origin, m, n;
    };

    // Chooses the height map for one frame; `useBuffer` is the decision of
    // the routine's mode.
    Placement ChooseHeightMap(const FrameBuffers& frame, bool flipped, bool useBuffer, LONG xOffset, LONG yOffset);
    void TakeSuppliedMap();
    // View rows [j0, j1) of the image as the placement makes them.
    void BuildHeightMapRows(const RowView& view, const Placement& p, LONG j0, LONG j1);
    void UpdateLight();
    // One frame: the image rebuilt and turned to gray, then shaded, each in
    // bands; `area` is null in whole-frame mode.
    void Render(const FrameBuffers& frame, const RowView& view, const Placement& placement, const ShadeRegion& r,
                const EffectArea* area);
    bool StateFits(const FrameBuffers& frame) const;

    // Parameter block after the common fields, in declaration order.
    std::atomic<LONG> m_useBuffer{Default(Row::UseBuffer)};
    std::atomic<LONG> m_invert{Default(Row::Invert)};
    std::atomic<LONG> m_lightAngle{Default(Row::LightAngle)};
    std::atomic<LONG> m_elevation{Default(Row::Elevation)};
    std::atomic<LONG> m_depth{Default(Row::Depth)};
    std::atomic<LONG> m_xOffset{Default(Row::XOffset)};
    std::atomic<LONG> m_yOffset{Default(Row::YOffset)};
    std::atomic<LONG> m_ambient{Default(Row::Ambient)};

    // Set by the light puts and a settings load, cleared by the frame that
    // recomputes the light values.
    std::atomic<LONG> m_lightChanged{1};
    std::atomic<LONG> m_mapChanged{0};
    // Set when the filter is created and by every settings load, so the
    // relief follows the video from the first frame; never cleared.
    std::atomic<LONG> m_mapOffset{1};

    // The supplied map: SetMapBuffer's copy, guarded by m_mapLock, since the
    // caller's thread replaces it while the streaming thread takes it over.
    std::mutex m_mapLock;
    std::atomic<LONG> m_mapWidth{-1};
    std::atomic<LONG> m_mapHeight{-1};
    std::vector<BYTE> m_suppliedMap;

    // Streaming-thread state (and StartStreaming/StopStreaming, never
    // together with a frame).
    LightValues m_light;
    std::vector<BYTE> m_workMap;  // the supplied map as used for rendering
    LONG m_workWidth = 0;
    LONG m_workHeight = 0;
    std::vector<BYTE> m_heightMap;  // frame-sized 24-bit picture
    LONG m_streamWidth = 0;         // frame size the image and rows were sized for
    LONG m_streamHeight = 0;
    std::vector<BYTE> m_gray;       // the shaded region's gray levels, row by row
    // The shades of the common gradient pairs (gx, gy); they depend only on
    // the light values and Ambient, which key them.
    std::vector<uint8_t> m_shades;
    struct ShadeKey {
        LONG lightX, lightY, depthSquared, depthLightZ, lightZ, ambient;
        double sinElevation;
        bool operator==(const ShadeKey&) const = default;
    };
    ShadeKey m_shadeKey{};
    bool m_shadesValid = false;

public:
    static constexpr OwnField<CQBumpMapFilter> kFields[] = {
        {Row::LightAngle, &CQBumpMapFilter::m_lightAngle}, {Row::Elevation, &CQBumpMapFilter::m_elevation},
        {Row::Depth, &CQBumpMapFilter::m_depth},           {Row::XOffset, &CQBumpMapFilter::m_xOffset},
        {Row::YOffset, &CQBumpMapFilter::m_yOffset},       {Row::Ambient, &CQBumpMapFilter::m_ambient},
        {Row::UseBuffer, &CQBumpMapFilter::m_useBuffer},   {Row::Invert, &CQBumpMapFilter::m_invert},
    };
};
