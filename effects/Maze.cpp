#include "effects/Maze.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <iterator>
#include <numbers>

#include "effects/EffectSupport.h"

namespace {

// trunc(v) clamped to 0 .. n - 1. A sector angle that is not a number
// (no divisions) makes v NaN; it counts as 0 and is never converted.
LONG SampleIndex(double v, LONG n)
{
    if (!(v >= 0.0)) return 0;
    if (v >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<LONG>(v);
}
}  // namespace

HRESULT CQMazeFilter::StartStreaming()
{
    // Size the map for the connected frame so the stream itself allocates nothing.
    const int64_t w = std::max(FrameWidth(), 0);
    const int64_t h = std::abs(static_cast<int64_t>(FrameHeight()));
    EnsureSize(m_map, static_cast<size_t>(w * h));
    return S_OK;
}

bool CQMazeFilter::PrepareMap(LONG w, LONG h, LONG divisions, bool centerBreak)
{
    if (m_mapValid && m_mapWidth == w && m_mapHeight == h && m_mapDivisions == divisions &&
        m_mapCenterBreak == centerBreak)
        return true;
    m_mapValid = false;
    if (!EnsureSize(m_map, static_cast<size_t>(w) * static_cast<size_t>(h))) return false;

    // Set-up, once per geometry and parameter set.
    constexpr double pi = std::numbers::pi;
    const double D = divisions;
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) * 0.5;
    const double R = std::trunc(r * 0.5);
    const double dOverPi = D / pi;
    const double piOverD = pi / D;

    Tap* tap = m_map.data();
    for (LONG y = 0; y < h; ++y) {
        const double ny = (y - cy) / r;
        for (LONG x = 0; x < w; ++x, ++tap) {
            const double nx = (x - cx) / r;
            const double theta0 = std::atan2(ny, nx);
            const double theta = std::floor(theta0 * dOverPi) * piOverD + piOverD;
            const double c = std::cos(theta);
            const double s = std::sin(theta);
            const double sx = centerBreak ? x - R * c : x - R * s;
            const double sy = centerBreak ? y - R * s : y - R * c;
            tap->column = 3 * SampleIndex(sx, w);
            tap->row = SampleIndex(sy, h);
            tap->weight = std::sqrt(nx * nx + ny * ny);
        }
    }
    m_mapWidth = w;
    m_mapHeight = h;
    m_mapDivisions = divisions;
    m_mapCenterBreak = centerBreak;
    m_mapValid = true;
    return true;
}

bool CQMazeFilter::Render(const FrameBuffers& f, LONG firstRow, LONG left, LONG w, LONG h)
{
    if (w < 1 || h < 1) return true;
    const LONG divisions = m_divisions.load(std::memory_order_relaxed);
    const bool centerBreak = m_centerBreak.load(std::memory_order_relaxed) != 0;
    if (!PrepareMap(w, h, divisions, centerBreak)) return false;

    const ptrdiff_t leftBytes = static_cast<ptrdiff_t>(left) * 3;
    const BYTE* const regionSrc = f.SrcRow(firstRow) + leftBytes;
    const Tap* tap = m_map.data();
    for (LONG y = 0; y < h; ++y) {
        const BYTE* own = f.SrcRow(firstRow + y) + leftBytes;
        BYTE* dst = f.DstRow(firstRow + y) + leftBytes;
        for (LONG x = 0; x < w; ++x, ++tap, own += 3, dst += 3) {
            const BYTE* sample = regionSrc + tap->row * f.stride + tap->column;
            const double d = tap->weight;
            const double keep = 1.0 - d;
            dst[0] = static_cast<BYTE>(static_cast<int>(sample[0] * d + own[0] * keep));
            dst[1] = static_cast<BYTE>(static_cast<int>(sample[1] * d + own[1] * keep));
            dst[2] = static_cast<BYTE>(static_cast<int>(sample[2] * d + own[2] * keep));
        }
    }
    return true;
}

void CQMazeFilter::ProcessFrame(const FrameBuffers& f)
{
    if (!Render(f, 0, 0, f.width, f.height)) CopyFramePixels(f);
}

void CQMazeFilter::ProcessArea(const FrameBuffers& f, const EffectArea& area)
{
    CopyFrame(f);
    // Without its map the area keeps the copied input.
    Render(f, area.originRow, area.left, area.Width(), area.Height());
}
