#include "effects/BumpMap.h"
#include "effects/EffectSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>

namespace {
int64_t Rows(LONG height) { return height < 0 ? -int64_t{height} : int64_t{height}; }

// The three weighted channel terms of the gray level, one table per byte
// position. Each entry is the same double product the formula forms, so the
// sums below are bit-identical to computing it pixel by pixel.
struct GrayWeights {
    double g[256];
    double b[256];
    double r[256];
    GrayWeights()
    {
        for (int v = 0; v < 256; ++v) {
            g[v] = v * 0.59;
            b[v] = v * 0.3;
            r[v] = v * 0.11;
        }
    }
};
const GrayWeights kWeights;

// trunc(b1 x 0.59 + b0 x 0.3 + b2 x 0.11 + 0.001 + 0.5), in that order; the
// result lies in 0..255 for any bytes.
inline int GrayIndex(const BYTE* px)
{
    return static_cast<int>(kWeights.g[px[1]] + kWeights.b[px[0]] + kWeights.r[px[2]] + 0.001 + 0.5);
}
}  // namespace

// ---- Properties ---------------------------------------------------------------

HRESULT CQBumpMapFilter::PutLight(std::atomic<LONG>& field, LONG value, size_t row)
{
    PutRow(field, value, row);
    m_lightChanged.store(1, std::memory_order_release);
    return S_OK;
}

HRESULT CQBumpMapFilter::put_Invert(VARIANT_BOOL value)
{
    PutFlag(m_invert, value);
    m_lightChanged.store(1, std::memory_order_release);
    return S_OK;
}

void CQBumpMapFilter::ClampOffset(std::atomic<LONG>& field, LONG value, size_t row, LONG width, LONG rows)
{
    // A frame without columns (or rows), as after a disconnect, admits no
    // offset at all: the range 1 - extent .. extent - 1 is empty there.
    const kaleidos_desc::Range range = kaleidos_desc::RangeAt(kDesc.params[row], width, rows);
    if (range.minimum > range.maximum) {
        field.store(0, std::memory_order_relaxed);
        return;
    }
    PutClamped(field, value, range.minimum, range.maximum);
}

HRESULT CQBumpMapFilter::put_XOffset(LONG value)
{
    ClampOffset(m_xOffset, value, Row::XOffset, FrameWidth(), 0);
    m_mapOffset.store(1, std::memory_order_relaxed);
    return S_OK;
}

HRESULT CQBumpMapFilter::put_YOffset(LONG value)
{
    ClampOffset(m_yOffset, value, Row::YOffset, 0,
                static_cast<LONG>(std::min<int64_t>(Rows(FrameHeight()), INT32_MAX)));
    m_mapOffset.store(1, std::memory_order_relaxed);
    return S_OK;
}

void CQBumpMapFilter::ClampToFrame(LONG width, LONG height)
{
    ClampOffset(m_xOffset, m_xOffset.load(std::memory_order_relaxed), Row::XOffset, width, 0);
    ClampOffset(m_yOffset, m_yOffset.load(std::memory_order_relaxed), Row::YOffset, 0,
                static_cast<LONG>(std::min<int64_t>(Rows(height), INT32_MAX)));
}

HRESULT CQBumpMapFilter::SetMapBuffer(BYTE* pBuffer, LONG lWidth, LONG lHeight)
{
    if (!pBuffer) return E_POINTER;
    if (lWidth < 1 || lHeight < 1) return S_FALSE;
    // The byte count must fit the 32-bit sizes the rest of the filter uses.
    // Whether the caller's memory really holds that many bytes cannot be
    // probed here; the caller vouches for it.
    const int64_t pixels = int64_t{lWidth} * lHeight;
    if (pixels > INT32_MAX / 3) return S_FALSE;
    const int64_t bytes = pixels * 3;
    try {
        // Copied before the lock is taken, so a failed copy keeps the old map.
        std::vector<BYTE> copy(pBuffer, pBuffer + bytes);
        std::lock_guard<std::mutex> lock(m_mapLock);
        m_suppliedMap.swap(copy);
        m_mapWidth.store(lWidth, std::memory_order_relaxed);
        m_mapHeight.store(lHeight, std::memory_order_relaxed);
        m_mapChanged.store(1, std::memory_order_release);
    } catch (const std::bad_alloc&) {
        return S_FALSE;
    }
    return S_OK;
}

// ---- Settings -------------------------------------------------------------------

void CQBumpMapFilter::AfterLoad(bool)
{
    // Any read pass, complete or not, changes the light and the map's place.
    m_lightChanged.store(1, std::memory_order_release);
    m_mapOffset.store(1, std::memory_order_relaxed);
}

// ---- Streaming state ------------------------------------------------------------

void CQBumpMapFilter::ReleaseStream()
{
    std::vector<BYTE>().swap(m_heightMap);
    std::vector<LONG>().swap(m_grayRows);
    m_streamWidth = 0;
    m_streamHeight = 0;
}

bool CQBumpMapFilter::PrepareStream(LONG width, LONG height)
{
    ReleaseStream();
    LONG stride = 0;
    LONG bytes = 0;
    if (width < 1 || height == 0 || !FrameLayout(width, height, 24, &stride, &bytes)) return false;
    try {
        m_heightMap.assign(static_cast<size_t>(bytes), 255);
        m_grayRows.assign(static_cast<size_t>(width) * 3, 0);
    } catch (const std::bad_alloc&) {
        ReleaseStream();
        return false;
    }
    m_streamWidth = width;
    m_streamHeight = height;
    if (m_mapWidth.load(std::memory_order_relaxed) != -1 && !m_workMap.empty()) {
        const ptrdiff_t mapStride = ptrdiff_t{m_workWidth} * 3;
        BuildHeightMap(RowView{0, stride}, m_workMap.data(), 0, mapStride, m_workWidth, m_workHeight,
                       m_xOffset.load(std::memory_order_relaxed), m_yOffset.load(std::memory_order_relaxed));
    }
    return true;
}

HRESULT CQBumpMapFilter::StartStreaming()
{
    // Without memory for the image the filter passes frames through.
    PrepareStream(FrameWidth(), FrameHeight());
    return CQEFXCommon::StartStreaming();
}

HRESULT CQBumpMapFilter::StopStreaming()
{
    ReleaseStream();
    return CQEFXCommon::StopStreaming();
}

HRESULT CQBumpMapFilter::Transform24(IMediaSample* in, IMediaSample* out)
{
    // A reconnection while streaming changes the frame size under the
    // stream's buffers: size them anew for it (a rare event, not per frame).
    if (!m_heightMap.empty() && (m_streamWidth != FrameWidth() || m_streamHeight != FrameHeight()))
        PrepareStream(FrameWidth(), FrameHeight());
    return CQEFXCommon::Transform24(in, out);
}

bool CQBumpMapFilter::StateFits(const FrameBuffers& frame) const
{
    return !m_heightMap.empty() && frame.width == m_streamWidth && frame.height == Rows(m_streamHeight) &&
           static_cast<size_t>(frame.frameBytes) == m_heightMap.size() &&
           m_grayRows.size() >= static_cast<size_t>(frame.width) * 3;
}

// ---- Height map ------------------------------------------------------------------

void CQBumpMapFilter::BuildHeightMap(const RowView& view, const BYTE* src, ptrdiff_t srcFirst, ptrdiff_t srcStride,
                                     LONG sw, LONG sh, LONG xOffset, LONG yOffset)
{
    std::fill(m_heightMap.begin(), m_heightMap.end(), BYTE{255});
    const int64_t w = m_streamWidth;
    const int64_t h = Rows(m_streamHeight);
    const int64_t srcCol = xOffset < 0 ? -int64_t{xOffset} : 0;
    const int64_t dstCol = xOffset < 0 ? 0 : xOffset;
    const int64_t srcRow = yOffset < 0 ? -int64_t{yOffset} : 0;
    const int64_t dstRow = yOffset < 0 ? 0 : yOffset;
    const int64_t cols = std::min(sw - srcCol, w - dstCol);
    const int64_t rows = std::min(sh - srcRow, h - dstRow);
    if (!src || cols <= 0 || rows <= 0) return;
    for (int64_t j = 0; j < rows; ++j) {
        BYTE* d = m_heightMap.data() + view.first + (dstRow + j) * view.stride + dstCol * 3;
        const BYTE* s = src + srcFirst + (srcRow + j) * srcStride + srcCol * 3;
        std::memcpy(d, s, static_cast<size_t>(cols * 3));
    }
}

void CQBumpMapFilter::TakeSuppliedMap()
{
    if (!m_mapChanged.exchange(0, std::memory_order_acq_rel)) return;
    std::lock_guard<std::mutex> lock(m_mapLock);
    try {
        m_workMap.assign(m_suppliedMap.begin(), m_suppliedMap.end());
        m_workWidth = m_mapWidth.load(std::memory_order_relaxed);
        m_workHeight = m_mapHeight.load(std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        // Keep rendering the old work copy; try again on the next frame.
        m_mapChanged.store(1, std::memory_order_relaxed);
    }
}

void CQBumpMapFilter::ChooseHeightMap(const FrameBuffers& frame, const RowView& view, bool useBuffer, LONG xOffset,
                                      LONG yOffset)
{
    const bool rebuild = m_mapOffset.load(std::memory_order_relaxed) != 0;
    if (useBuffer) {
        TakeSuppliedMap();
        if (!rebuild) return;
        if (m_workMap.empty()) {
            BuildHeightMap(view, nullptr, 0, 0, 0, 0, xOffset, yOffset);
            return;
        }
        // The map comes in the frame's row order; walked against memory
        // order when the frame is.
        const ptrdiff_t mapStride = ptrdiff_t{m_workWidth} * 3;
        const bool flipped = view.stride < 0;
        BuildHeightMap(view, m_workMap.data(), flipped ? (m_workHeight - 1) * mapStride : 0,
                       flipped ? -mapStride : mapStride, m_workWidth, m_workHeight, xOffset, yOffset);
    } else if (rebuild) {
        BuildHeightMap(view, frame.srcBase, frame.src - frame.srcBase, frame.stride, frame.width, frame.height, xOffset,
                       yOffset);
    }
}

// ---- Shading ---------------------------------------------------------------------

void CQBumpMapFilter::UpdateLight()
{
    if (!m_lightChanged.exchange(0, std::memory_order_acq_rel)) return;
    const LONG angle = m_lightAngle.load(std::memory_order_relaxed);
    const LONG elevation = m_elevation.load(std::memory_order_relaxed);
    // A depth below 1 can only come from stored settings; it counts as 1.
    const LONG depth = std::max<LONG>(m_depth.load(std::memory_order_relaxed), 1);
    const bool invert = m_invert.load(std::memory_order_relaxed) != 0;

    const double a = angle * std::numbers::pi / 180;
    const double e = elevation * std::numbers::pi / 180;
    m_light.lightX = static_cast<LONG>(std::cos(a) * std::cos(e) * 255);
    m_light.lightY = static_cast<LONG>(std::sin(a) * std::cos(e) * 255);
    m_light.sinElevation = std::sin(e);
    m_light.lightZ = static_cast<LONG>(m_light.sinElevation * 255);
    const LONG k = 1530 / depth;
    m_light.depthSquared = k * k;
    m_light.depthLightZ = k * m_light.lightZ;
    for (int v = 0; v < 256; ++v) m_light.gray[v] = static_cast<BYTE>(invert ? 255 - v : v);
}

void CQBumpMapFilter::Shade(const FrameBuffers& frame, const RowView& view, LONG left, LONG m, LONG n)
{
    if (m <= 0 || n <= 0) return;
    const int64_t ambient = m_ambient.load(std::memory_order_relaxed);
    const LightValues& L = m_light;
    // The ambient shade of a slope facing away from the light; bounded by
    // |Ambient| since the sine is, so the conversion is defined.
    const int64_t backShade = static_cast<int64_t>(static_cast<double>(ambient) * L.sinElevation);

    LONG* rows[3] = {m_grayRows.data(), m_grayRows.data() + m, m_grayRows.data() + 2 * ptrdiff_t{m}};
    const BYTE* heightMap = m_heightMap.data();
    auto fill = [&](LONG* g, LONG row) {
        const BYTE* px = heightMap + view.first + row * view.stride + ptrdiff_t{left} * 3;
        for (LONG x = 0; x < m; ++x, px += 3) g[x] = L.gray[GrayIndex(px)];
    };
    LONG* p = rows[0];
    LONG* c = rows[1];
    LONG* nx = rows[2];
    fill(p, n - 1);
    fill(c, 0);
    fill(nx, n > 1 ? 1 : 0);

    for (LONG y = 0; y < n; ++y) {
        const ptrdiff_t offset = view.first + y * view.stride + ptrdiff_t{left} * 3;
        const BYTE* in = frame.srcBase + offset;
        BYTE* out = frame.dstBase + offset;
        for (LONG x = 0; x < m; ++x) {
            int64_t shade = L.lightZ;
            if (x != 0) {
                const LONG l = x - 1;
                const LONG r = x == m - 1 ? 0 : x + 1;
                const LONG gx = (p[l] + c[l] + nx[l]) - (p[r] + c[r] + nx[r]);
                const LONG gy = (nx[l] + nx[x] + nx[r]) - (p[l] + p[x] + p[r]);
                if (gx != 0 || gy != 0) {
                    const LONG dot = L.lightX * gx + L.lightY * gy + L.depthLightZ;
                    if (dot < 0) {
                        shade = backShade;
                    } else {
                        const double len = std::sqrt(static_cast<double>(gx * gx + gy * gy + L.depthSquared));
                        const int64_t s = static_cast<int64_t>(dot / len);
                        const int64_t t = static_cast<int64_t>(L.sinElevation * 255 - static_cast<double>(s));
                        shade = s + (std::max<int64_t>(t, 0) * ambient) / 255;
                    }
                }
            }
            const BYTE* si = in + ptrdiff_t{x} * 3;
            BYTE* so = out + ptrdiff_t{x} * 3;
            so[0] = static_cast<BYTE>(si[0] * shade / 255);
            so[1] = static_cast<BYTE>(si[1] * shade / 255);
            so[2] = static_cast<BYTE>(si[2] * shade / 255);
        }
        // Advance: the old previous row's buffer takes the row after next.
        LONG* reused = p;
        p = c;
        c = nx;
        nx = reused;
        if (y + 1 < n) fill(nx, static_cast<LONG>((int64_t{y} + 2) % n));
    }
}

void CQBumpMapFilter::ProcessFrame(const FrameBuffers& frame)
{
    if (!StateFits(frame)) {
        CopyFrame(frame);
        return;
    }
    const bool useBuffer = m_useBuffer.load(std::memory_order_relaxed) != 0;
    const LONG xOffset = m_xOffset.load(std::memory_order_relaxed);
    const LONG yOffset = m_yOffset.load(std::memory_order_relaxed);
    // Input, output and height map share one layout, walked as the frame is.
    const RowView view{frame.src - frame.srcBase, frame.stride};
    ChooseHeightMap(frame, view, useBuffer, xOffset, yOffset);
    UpdateLight();
    Shade(frame, view, 0, frame.width, frame.height);
}

void CQBumpMapFilter::ProcessArea(const FrameBuffers& frame, const EffectArea& area)
{
    CopyFrame(frame);
    if (!StateFits(frame)) return;
    const bool useBuffer =
        m_useBuffer.load(std::memory_order_relaxed) != 0 && m_mapWidth.load(std::memory_order_relaxed) != -1;
    const LONG xOffset = m_xOffset.load(std::memory_order_relaxed);
    const LONG yOffset = m_yOffset.load(std::memory_order_relaxed);
    const RowView view{frame.src - frame.srcBase, frame.stride};
    ChooseHeightMap(frame, view, useBuffer, xOffset, yOffset);
    UpdateLight();
    Shade(frame, RowView{view.first + ptrdiff_t{area.originRow} * view.stride, view.stride}, area.left, area.Width(),
          area.Height());
}
