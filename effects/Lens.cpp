#include "effects/Lens.h"
#include "effects/EffectSupport.h"
#include "effects/Bands.h"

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

// Pixels [from, to) of a row outside the lens: copied or white.
void PaintOutside(const BYTE* src, BYTE* dst, LONG from, LONG to, bool keep)
{
    if (to <= from) return;
    const size_t at = 3 * static_cast<size_t>(from), bytes = 3 * static_cast<size_t>(to - from);
    if (keep)
        std::memcpy(dst + at, src + at, bytes);
    else
        std::memset(dst + at, 255, bytes);
}

// The pixel centre's offset from the lens centre along one axis: the
// difference in single, the half pixel in double, the result in single.
float Offset(float from, float to, double half) { return static_cast<float>(static_cast<double>(from - to) + half); }
}  // namespace

// ---- Lens map ---------------------------------------------------------------

bool CLensMap::Source(LONG width, LONG height, LONG refraction, LONG i, LONG j, LONG* col, LONG* row)
{
    // Half-axes and their squares, in single precision.
    const float a = static_cast<float>(width) * 0.5f;
    const float b = static_cast<float>(height) * 0.5f;
    const float a2 = a * a;
    const float b2 = b * b;
    const float u = Offset(static_cast<float>(i), a, 0.5);
    const float v = Offset(b, static_cast<float>(j), -0.5);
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

void CLensMap::Reserve(size_t pixels, size_t rows)
{
    try {
        m_offsets.reserve(pixels);
        m_runStart.reserve(rows);
        m_runAt.reserve(rows);
    } catch (const std::bad_alloc&) {
        // Without room the frames are worked out pixel by pixel.
    } catch (const std::length_error&) {
    }
}

void CLensMap::Release()
{
    m_runStart.clear();
    m_runStart.shrink_to_fit();
    m_offsets.clear();
    m_offsets.shrink_to_fit();
    m_runAt.clear();
    m_runAt.shrink_to_fit();
    m_width = m_height = -1;
}

// Rows j and height - 1 - j together. Their offsets v and -v from the centre
// are exact opposites, as are u and -u of columns i and width - 1 - i, so all
// four pixels of such a quad see the same glass height h. Each horizontal
// source offset then serves two rows and each vertical one two columns: the
// mapping runs half as often, with the very same inputs, as pixel by pixel.
void CLensMap::BuildRowPair(LONG j, ptrdiff_t stride, double n)
{
    const LONG width = m_width, height = m_height;
    const float a = static_cast<float>(width) * 0.5f;
    const float b = static_cast<float>(height) * 0.5f;
    const float a2 = a * a;
    const float b2 = b * b;
    const double m = std::min(a, b);
    const LONG mirrorRow = height - 1 - j;
    const float v = Offset(b, static_cast<float>(j), -0.5);
    const float vm = Offset(b, static_cast<float>(mirrorRow), -0.5);
    const LONG first = RunStart(j);
    int32_t* top = m_offsets.data() + m_runAt[static_cast<size_t>(j)];
    int32_t* bottom = m_offsets.data() + m_runAt[static_cast<size_t>(mirrorRow)];
    for (LONG i = first; i <= width - 1 - i; ++i) {
        const LONG mirror = width - 1 - i;
        const float u = Offset(static_cast<float>(i), a, 0.5);
        const float um = Offset(static_cast<float>(mirror), a, 0.5);
        const float s = 1.0f - u * u / a2 - v * v / b2;
        const double h = std::sqrt(static_cast<double>(s) * (m * m));
        const ptrdiff_t col = 3 * ptrdiff_t{ToIndex(Refract(u, h, n) + a, width)};
        const ptrdiff_t colm = mirror == i ? col : 3 * ptrdiff_t{ToIndex(Refract(um, h, n) + a, width)};
        const ptrdiff_t row = ToIndex(b - Refract(v, h, n), height) * stride;
        const ptrdiff_t rowm = mirrorRow == j ? row : ToIndex(b - Refract(vm, h, n), height) * stride;
        const size_t k = static_cast<size_t>(i - first), km = static_cast<size_t>(mirror - first);
        top[k] = static_cast<int32_t>(row + col);
        top[km] = static_cast<int32_t>(row + colm);
        bottom[k] = static_cast<int32_t>(rowm + col);
        bottom[km] = static_cast<int32_t>(rowm + colm);
    }
}

bool CLensMap::Prepare(LONG width, LONG height, ptrdiff_t stride, LONG refraction)
{
    refraction = std::max(refraction, kMinRefraction);
    if (width <= 0 || height <= 0) return false;
    if (width == m_width && height == m_height && stride == m_stride && refraction == m_refraction) return true;
    m_width = m_height = -1;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Offsets must fit 32 bits, and the centre offsets must be exact in
    // single precision for the quads to mirror; both hold for any frame
    // whose bytes a LONG counts.
    const uint64_t span = static_cast<uint64_t>(height) * static_cast<uint64_t>(stride < 0 ? -stride : stride);
    if (pixels > m_offsets.capacity() || static_cast<size_t>(height) > m_runStart.capacity() ||
        span > static_cast<uint64_t>(INT32_MAX) || width > (1 << 22) || height > (1 << 22))
        return false;

    // The runs: the first inside column of each row, found from the left.
    const float a = static_cast<float>(width) * 0.5f;
    const float b = static_cast<float>(height) * 0.5f;
    const float a2 = a * a;
    const float b2 = b * b;
    m_runStart.resize(static_cast<size_t>(height));  // within the capacity: no allocation
    m_runAt.resize(static_cast<size_t>(height));
    size_t at = 0;
    for (LONG j = 0; j < height; ++j) {
        const float v = Offset(b, static_cast<float>(j), -0.5);
        LONG first = 0;
        while (first < width - first) {
            const float u = Offset(static_cast<float>(first), a, 0.5);
            if (b2 - u * u * b2 / a2 > v * v) break;
            ++first;
        }
        m_runStart[static_cast<size_t>(j)] = first;
        m_runAt[static_cast<size_t>(j)] = at;
        at += static_cast<size_t>(width - 2 * first);
    }
    m_offsets.resize(at);
    m_width = width;
    m_height = height;

    const double n = static_cast<double>(refraction) / 10.0;
    const LONG pairs = (height + 1) / 2;
    ParallelFor(pairs, 1, [&](int64_t first, int64_t last) {
        for (LONG j = static_cast<LONG>(first); j < last; ++j) BuildRowPair(j, stride, n);
    });
    m_lastSource = at ? *std::max_element(m_offsets.begin(), m_offsets.end()) : 0;
    m_stride = stride;
    m_refraction = refraction;
    return true;
}

// ---- Filter -----------------------------------------------------------------

HRESULT CQLensFilter::StartStreaming()
{
    const int64_t rows = FrameHeight() < 0 ? -int64_t{FrameHeight()} : int64_t{FrameHeight()};
    m_map.Reserve(static_cast<size_t>(std::max(FrameWidth(), 0)) * static_cast<size_t>(rows), static_cast<size_t>(rows));
    PrepareThreads();
    return S_OK;
}

HRESULT CQLensFilter::StopStreaming()
{
    m_map.Release();
    return S_OK;
}

void CQLensFilter::RenderRows(const BYTE* src, BYTE* dst, const BYTE* srcEnd, LONG width, LONG height,
                              ptrdiff_t stride, LONG refraction, bool keep, bool mapped, LONG j0, LONG j1) const
{
    const bool wideReads = mapped && src + m_map.LastSource() + 3 < srcEnd;
    for (LONG j = j0; j < j1; ++j) {
        const BYTE* srcRow = src + j * stride;
        BYTE* dstRow = dst + j * stride;
        if (mapped) {
            const LONG first = m_map.RunStart(j), count = m_map.RunLength(j);
            PaintOutside(srcRow, dstRow, 0, first, keep);
            GatherPixels(dstRow + 3 * ptrdiff_t{first}, src, m_map.RunSources(j), count, wideReads);
            PaintOutside(srcRow, dstRow, first + count, width, keep);
            continue;
        }
        for (LONG i = 0; i < width; ++i) {
            LONG col = 0;
            LONG row = 0;
            if (CLensMap::Source(width, height, refraction, i, j, &col, &row))
                std::memcpy(dstRow + 3 * ptrdiff_t{i}, src + row * stride + 3 * ptrdiff_t{col}, 3);
            else
                PaintOutside(srcRow, dstRow, i, i + 1, keep);
        }
    }
}

void CQLensFilter::ProcessFrame(const FrameBuffers& frame)
{
    const LONG refraction = m_refraction.load(std::memory_order_relaxed);
    const bool keep = m_keepSurroundings.load(std::memory_order_relaxed) != 0;
    const LONG w = frame.width, h = frame.height;
    const bool mapped = m_map.Prepare(w, h, frame.stride, refraction);
    const BYTE* srcEnd = frame.srcBase + frame.frameBytes;
    ParallelFor(h, RowsPerBand(w), [&](int64_t j0, int64_t j1) {
        RenderRows(frame.src, frame.dst, srcEnd, w, h, frame.stride, refraction, keep, mapped, static_cast<LONG>(j0),
                   static_cast<LONG>(j1));
    });
}

void CQLensFilter::ProcessArea(const FrameBuffers& frame, const EffectArea& area)
{
    const LONG refraction = m_refraction.load(std::memory_order_relaxed);
    const bool keep = m_keepSurroundings.load(std::memory_order_relaxed) != 0;
    const LONG w = area.Width(), h = area.Height();
    const bool mapped = m_map.Prepare(w, h, frame.stride, refraction);
    // Outside the lens the frame keeps its picture or turns white, area or not.
    const ptrdiff_t origin = area.originRow * frame.stride + 3 * static_cast<ptrdiff_t>(area.left);
    const BYTE* srcEnd = frame.srcBase + frame.frameBytes;
    ForAreaBands(frame, area, keep ? Surroundings::Copy : Surroundings::White, [&](LONG j0, LONG j1) {
        RenderRows(frame.srcBase + origin, frame.dstBase + origin, srcEnd, w, h, frame.stride, refraction, keep,
                   mapped, j0, j1);
    });
}
