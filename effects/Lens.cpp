#include "effects/Lens.h"
#include "effects/EffectSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {
// Source offset along one axis for a pixel at offset `x` under glass of
// height `h` with refraction index `n`, all in double.
float Refract(float x, double h, double n)
{
    const double xd = x;
    const double theta = std::numbers::pi / 2 - std::acos(xd / std::sqrt(xd * xd + h * h));
    const double phi = std::asin(std::sin(theta) / n);
    const double d = h * std::tan(theta - phi);
    const double r = xd - d;
    // Rounding at the very rim can leave no glass above an inside pixel
    // (0 / 0); the lens is flat there, so the pixel maps to itself.
    return std::isfinite(r) ? static_cast<float>(r) : x;
}

// Truncates a source coordinate to an index in [0, limit); values outside
// never arise from the mapping, but a conversion must never be undefined.
LONG ToIndex(float v, LONG limit)
{
    if (!(v >= 1.0f)) return 0;
    if (v >= static_cast<float>(limit)) return limit - 1;
    return static_cast<LONG>(v);
}

void CopyPixel(BYTE* dst, const BYTE* src) { std::memcpy(dst, src, 3); }

// Walks a region row by row; `source(i, j, k)` gives the source of pixel
// (i, j), k = j * width + i, or null outside the lens.
template <class SourceOf>
void RenderRegion(const BYTE* src, BYTE* dst, LONG width, LONG height, ptrdiff_t stride, bool paintOutside,
                  bool keep, SourceOf source)
{
    size_t k = 0;
    for (LONG j = 0; j < height; ++j) {
        const BYTE* srcRow = src + j * stride;
        BYTE* dstRow = dst + j * stride;
        for (LONG i = 0; i < width; ++i, ++k) {
            BYTE* out = dstRow + 3 * static_cast<ptrdiff_t>(i);
            if (const BYTE* from = source(i, j, k)) {
                CopyPixel(out, from);
            } else if (paintOutside) {
                if (keep)
                    CopyPixel(out, srcRow + 3 * static_cast<ptrdiff_t>(i));
                else
                    std::memset(out, 255, 3);
            }
        }
    }
}
}  // namespace

// ---- Lens map ---------------------------------------------------------------

bool CLensMap::Source(LONG width, LONG height, LONG refraction, LONG i, LONG j, LONG* col, LONG* row)
{
    // Half-axes and their squares, in single precision.
    const float a = static_cast<float>(width) * 0.5f;
    const float b = static_cast<float>(height) * 0.5f;
    const float a2 = a * a;
    const float b2 = b * b;
    // The pixel centre's offset from the lens centre: the difference in
    // single, the half pixel in double, the result in single.
    const float u = static_cast<float>(static_cast<double>(static_cast<float>(i) - a) + 0.5);
    const float v = static_cast<float>(static_cast<double>(b - static_cast<float>(j)) - 0.5);
    if (!(b2 - u * u * b2 / a2 > v * v)) return false;

    const double n = static_cast<double>(std::max(refraction, kMinRefraction)) / 10.0;
    const double m = std::min(a, b);
    const float s = 1.0f - u * u / a2 - v * v / b2;
    const double h = std::sqrt(static_cast<double>(s) * (m * m));
    const float x = Refract(u, h, n);
    const float y = Refract(v, h, n);
    *col = ToIndex(x + a, width);
    *row = ToIndex(b - y, height);
    return true;
}

void CLensMap::Reserve(size_t pixels)
{
    try {
        m_offsets.reserve(pixels);
    } catch (const std::bad_alloc&) {
        // Without room the frames are worked out pixel by pixel.
    } catch (const std::length_error&) {
    }
}

void CLensMap::Release()
{
    m_offsets.clear();
    m_offsets.shrink_to_fit();
    m_width = m_height = -1;
}

const int32_t* CLensMap::Prepare(LONG width, LONG height, ptrdiff_t stride, LONG refraction)
{
    refraction = std::max(refraction, kMinRefraction);
    if (width <= 0 || height <= 0) return nullptr;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Offsets must fit 32 bits; they always do within a frame's byte size.
    const uint64_t span = static_cast<uint64_t>(height) * static_cast<uint64_t>(stride < 0 ? -stride : stride);
    if (pixels > m_offsets.capacity() || span > static_cast<uint64_t>(INT32_MAX)) return nullptr;
    if (width == m_width && height == m_height && stride == m_stride && refraction == m_refraction)
        return m_offsets.data();

    m_offsets.resize(pixels);  // within the capacity: no allocation
    size_t k = 0;
    for (LONG j = 0; j < height; ++j) {
        for (LONG i = 0; i < width; ++i, ++k) {
            LONG col = 0;
            LONG row = 0;
            m_offsets[k] = Source(width, height, refraction, i, j, &col, &row)
                               ? static_cast<int32_t>(row * stride + 3 * static_cast<ptrdiff_t>(col))
                               : kOutside;
        }
    }
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_refraction = refraction;
    return m_offsets.data();
}

// ---- Filter -----------------------------------------------------------------

HRESULT CQLensFilter::StartStreaming()
{
    const int64_t rows = FrameHeight() < 0 ? -int64_t{FrameHeight()} : int64_t{FrameHeight()};
    m_map.Reserve(static_cast<size_t>(std::max(FrameWidth(), 0)) * static_cast<size_t>(rows));
    return S_OK;
}

HRESULT CQLensFilter::StopStreaming()
{
    m_map.Release();
    return S_OK;
}

void CQLensFilter::Render(const BYTE* src, BYTE* dst, LONG width, LONG height, ptrdiff_t stride, LONG refraction,
                          bool paintOutside, bool keep)
{
    if (const int32_t* map = m_map.Prepare(width, height, stride, refraction)) {
        RenderRegion(src, dst, width, height, stride, paintOutside, keep,
                     [&](LONG, LONG, size_t k) -> const BYTE* {
                         return map[k] == CLensMap::kOutside ? nullptr : src + map[k];
                     });
    } else {
        RenderRegion(src, dst, width, height, stride, paintOutside, keep,
                     [&](LONG i, LONG j, size_t) -> const BYTE* {
                         LONG col = 0;
                         LONG row = 0;
                         if (!CLensMap::Source(width, height, refraction, i, j, &col, &row)) return nullptr;
                         return src + row * stride + 3 * static_cast<ptrdiff_t>(col);
                     });
    }
}

void CQLensFilter::ProcessFrame(const FrameBuffers& frame)
{
    const LONG refraction = m_refraction.load(std::memory_order_relaxed);
    const bool keep = m_keepSurroundings.load(std::memory_order_relaxed) != 0;
    Render(frame.src, frame.dst, frame.width, frame.height, frame.stride, refraction, true, keep);
}

void CQLensFilter::ProcessArea(const FrameBuffers& frame, const EffectArea& area)
{
    const LONG refraction = m_refraction.load(std::memory_order_relaxed);
    const bool keep = m_keepSurroundings.load(std::memory_order_relaxed) != 0;
    // Outside the lens the frame keeps its picture or turns white, area or not.
    if (keep)
        CopyFrame(frame);
    else
        std::memset(frame.dstBase, 255, static_cast<size_t>(frame.frameBytes));
    const ptrdiff_t origin = area.originRow * frame.stride + 3 * static_cast<ptrdiff_t>(area.left);
    Render(frame.srcBase + origin, frame.dstBase + origin, area.Width(), area.Height(), frame.stride, refraction,
           false, keep);
}
