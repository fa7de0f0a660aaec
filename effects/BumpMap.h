// The Bump Map filter: the picture lit as if embossed. A height map (the video
// itself, or a picture handed over with SetMapBuffer) becomes a relief, and
// every pixel is darkened by how its point of the relief faces the light.
#pragma once
#include <atomic>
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
    // Chooses and rebuilds the height map for one frame; `useBuffer` is the
    // decision of the routine's mode.
    void ChooseHeightMap(const FrameBuffers& frame, const RowView& view, bool useBuffer, LONG xOffset,
                         LONG yOffset);
    void TakeSuppliedMap();
    // Fills the image white, then places the sw x sh source picture, whose
    // view row j starts at src + srcFirst + j x srcStride, at (xOffset, yOffset).
    void BuildHeightMap(const RowView& view, const BYTE* src, ptrdiff_t srcFirst, ptrdiff_t srcStride, LONG sw,
                        LONG sh, LONG xOffset, LONG yOffset);
    void UpdateLight();
    // Shades an n x m region whose view row y starts at byte offset
    // view.first + y x view.stride (input, output and height map alike), from
    // column `left` on.
    void Shade(const FrameBuffers& frame, const RowView& view, LONG left, LONG m, LONG n);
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
    std::vector<LONG> m_grayRows;   // previous, current and next, 3 x width

public:
    static constexpr OwnField<CQBumpMapFilter> kFields[] = {
        {Row::LightAngle, &CQBumpMapFilter::m_lightAngle}, {Row::Elevation, &CQBumpMapFilter::m_elevation},
        {Row::Depth, &CQBumpMapFilter::m_depth},           {Row::XOffset, &CQBumpMapFilter::m_xOffset},
        {Row::YOffset, &CQBumpMapFilter::m_yOffset},       {Row::Ambient, &CQBumpMapFilter::m_ambient},
        {Row::UseBuffer, &CQBumpMapFilter::m_useBuffer},   {Row::Invert, &CQBumpMapFilter::m_invert},
    };
};
