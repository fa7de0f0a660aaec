#include "effects/Maze.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <iterator>
#include <numbers>

#include "effects/EffectSupport.h"
#include "platform/parallel/isa.h"
#include "effects/Bands.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
    EnsureSize(m_samples, static_cast<size_t>(w * h));
    EnsureSize(m_weights, static_cast<size_t>(w * h));
    PrepareThreads();
    return S_OK;
}

bool CQMazeFilter::PrepareMap(LONG w, LONG h, ptrdiff_t stride, LONG divisions, bool centerBreak)
{
    if (m_mapValid && m_mapWidth == w && m_mapHeight == h && m_mapStride == stride && m_mapDivisions == divisions &&
        m_mapCenterBreak == centerBreak)
        return true;
    m_mapValid = false;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Sample offsets are 32-bit, as a frame's byte count is.
    const uint64_t span = static_cast<uint64_t>(h) * static_cast<uint64_t>(stride < 0 ? -stride : stride);
    if (span > static_cast<uint64_t>(INT32_MAX) || !EnsureSize(m_samples, pixels) || !EnsureSize(m_weights, pixels))
        return false;

    // Set-up, once per geometry and parameter set.
    constexpr double pi = std::numbers::pi;
    const double D = divisions;
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double r = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) * 0.5;
    const double R = std::trunc(r * 0.5);
    const double dOverPi = D / pi;
    const double piOverD = pi / D;

    // The sector angle takes one value per sector number k = floor(theta0 x
    // D / pi), so its displacement is worked out once per sector: the same
    // expressions as pixel by pixel, for the sectors the put range allows
    // (k from -65 to 64); any other sector is worked out where it occurs.
    constexpr LONG kMaxDivisions = kDesc.params[Row::Divisions].maximum;
    constexpr LONG kSectors = 2 * (kMaxDivisions + 1) + 1;
    constexpr LONG kFirstSector = -(kMaxDivisions + 1);
    double shiftX[kSectors], shiftY[kSectors];
    auto shifts = [&](double k, double* sx, double* sy) {
        const double theta = k * piOverD + piOverD;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        *sx = R * (centerBreak ? c : s);
        *sy = R * (centerBreak ? s : c);
    };
    for (LONG k = 0; k < kSectors; ++k) shifts(k + kFirstSector, &shiftX[k], &shiftY[k]);

    int32_t* samples = m_samples.data();
    double* weights = m_weights.data();
    ParallelFor(h, RowsPerBand(w) / 8 + 1, [&](int64_t first, int64_t last) {
        for (LONG y = static_cast<LONG>(first); y < last; ++y) {
            const double ny = (y - cy) / r;
            size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
            for (LONG x = 0; x < w; ++x, ++at) {
                const double nx = (x - cx) / r;
                const double k = std::floor(std::atan2(ny, nx) * dOverPi);
                double dx, dy;
                if (k >= kFirstSector && k < kFirstSector + kSectors) {
                    const LONG index = static_cast<LONG>(k) - kFirstSector;
                    dx = shiftX[index];
                    dy = shiftY[index];
                } else {
                    shifts(k, &dx, &dy);
                }
                samples[at] = static_cast<int32_t>(SampleIndex(y - dy, h) * stride + 3 * SampleIndex(x - dx, w));
                weights[at] = std::sqrt(nx * nx + ny * ny);
            }
        }
    });
    m_lastSample = *std::max_element(m_samples.begin(), m_samples.begin() + static_cast<ptrdiff_t>(pixels));
    m_mapWidth = w;
    m_mapHeight = h;
    m_mapStride = stride;
    m_mapDivisions = divisions;
    m_mapCenterBreak = centerBreak;
    m_mapValid = true;
    return true;
}

namespace {
// One pixel: trunc(S x d + P x (1 - d)) for each byte, in double.
inline void Blend(BYTE* dst, const BYTE* sample, const BYTE* own, double d)
{
    const double keep = 1.0 - d;
    dst[0] = static_cast<BYTE>(static_cast<int>(sample[0] * d + own[0] * keep));
    dst[1] = static_cast<BYTE>(static_cast<int>(sample[1] * d + own[1] * keep));
    dst[2] = static_cast<BYTE>(static_cast<int>(sample[2] * d + own[2] * keep));
}

void BlendRow(BYTE* dst, const BYTE* own, const BYTE* region, const int32_t* samples, const double* weights, LONG w)
{
    for (LONG x = 0; x < w; ++x, dst += 3, own += 3) Blend(dst, region + samples[x], own, weights[x]);
}

#if defined(__x86_64__)
// Four pixels at a time: the twelve bytes as three vectors of four doubles,
// with the same products, sums and truncations as one byte at a time. The
// last pixels of the row go one by one, so that no read or write leaves it.
__attribute__((target("avx2"))) void BlendRowAvx2(BYTE* dst, const BYTE* own, const BYTE* region,
                                                  const int32_t* samples, const double* weights, LONG w)
{
    const __m256d one = _mm256_set1_pd(1.0);
    // Bytes 0-2 of each 4-byte lane packed to 12, then spread in threes.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    LONG x = 0;
    for (; x + 6 <= w; x += 4, dst += 12, own += 12) {
        uint32_t s[4];
        for (int i = 0; i < 4; ++i) std::memcpy(&s[i], region + samples[x + i], 4);
        const __m128i sv = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pack);
        const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own));
        const __m256d d = _mm256_loadu_pd(weights + x);
        const __m256d k = _mm256_sub_pd(one, d);
        const __m256d d0 = _mm256_permute4x64_pd(d, 0x40), d1 = _mm256_permute4x64_pd(d, 0xA5),
                      d2 = _mm256_permute4x64_pd(d, 0xFE);
        const __m256d k0 = _mm256_permute4x64_pd(k, 0x40), k1 = _mm256_permute4x64_pd(k, 0xA5),
                      k2 = _mm256_permute4x64_pd(k, 0xFE);
        const __m256d s0 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(sv));
        const __m256d s1 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(sv, 4)));
        const __m256d s2 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(sv, 8)));
        const __m256d p0 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(pv));
        const __m256d p1 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(pv, 4)));
        const __m256d p2 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(pv, 8)));
        const __m128i o0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(s0, d0), _mm256_mul_pd(p0, k0)));
        const __m128i o1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(s1, d1), _mm256_mul_pd(p1, k1)));
        const __m128i o2 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(s2, d2), _mm256_mul_pd(p2, k2)));
        const __m128i words = _mm_packus_epi32(o0, o1);
        const __m128i bytes = _mm_packus_epi16(words, _mm_packus_epi32(o2, o2));
        // Sixteen bytes written, the last four rewritten by the next pixels.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
    }
    // The compiler leaves the upper halves dirty here, which slows every
    // plain floating-point instruction after it: clear them.
    _mm256_zeroupper();
    BlendRow(dst, own, region, samples + x, weights + x, w - x);
}
#endif
}  // namespace

void CQMazeFilter::RenderRows(const FrameBuffers& f, LONG firstRow, LONG left, LONG w, LONG k0, LONG k1) const
{
    const ptrdiff_t leftBytes = static_cast<ptrdiff_t>(left) * 3;
    const BYTE* const region = f.SrcRow(firstRow) + leftBytes;
    auto blend = BlendRow;
#if defined(__x86_64__)
    // Samples are read four bytes at a time: the byte after the last one
    // must lie in the buffer.
    if (ActiveIsa() == Isa::Avx2 && region + m_lastSample + 3 < f.srcBase + f.frameBytes) blend = BlendRowAvx2;
#endif
    for (LONG y = k0; y < k1; ++y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
        blend(f.DstRow(firstRow + y) + leftBytes, f.SrcRow(firstRow + y) + leftBytes, region, m_samples.data() + at,
              m_weights.data() + at, w);
    }
}

void CQMazeFilter::ProcessFrame(const FrameBuffers& f)
{
    if (f.width < 1 || f.height < 1) return;
    if (!PrepareMap(f.width, f.height, f.stride, m_divisions.load(std::memory_order_relaxed),
                    m_centerBreak.load(std::memory_order_relaxed) != 0)) {
        CopyFramePixels(f);
        return;
    }
    ParallelFor(f.height, RowsPerBand(f.width), [&](int64_t k0, int64_t k1) {
        RenderRows(f, 0, 0, f.width, static_cast<LONG>(k0), static_cast<LONG>(k1));
    });
}

void CQMazeFilter::ProcessArea(const FrameBuffers& f, const EffectArea& area)
{
    // Without its map the area keeps the copied input.
    if (area.Width() < 1 || area.Height() < 1 ||
        !PrepareMap(area.Width(), area.Height(), f.stride, m_divisions.load(std::memory_order_relaxed),
                    m_centerBreak.load(std::memory_order_relaxed) != 0)) {
        CopyFrame(f);
        return;
    }
    ForAreaBands(f, area, Surroundings::Copy,
                 [&](LONG k0, LONG k1) { RenderRows(f, area.originRow, area.left, area.Width(), k0, k1); });
}
