#include "effects/BumpMap.h"
#include "effects/Bands.h"
#include "effects/EffectSupport.h"
#include "platform/parallel/isa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>

namespace {
int64_t Rows(LONG height) { return height < 0 ? -int64_t{height} : int64_t{height}; }

// The shades of gradient pairs with both components within +-kTableSpan
// are worked out once per light and Ambient and kept in a table; rarer,
// steeper pairs (they run to +-765) are worked out where they occur.
constexpr int kTableSpan = 255;
constexpr int kTableSide = 2 * kTableSpan + 1;
// Gathers read four bytes at a table entry.
constexpr size_t kTableBytes = size_t{kTableSide} * kTableSide + 3;

constexpr bool DividesBy(uint32_t divisor, uint32_t multiplier, int shift, uint32_t most)
{
    for (uint32_t n = 0; n <= most; ++n)
        if (static_cast<uint32_t>((uint64_t{n} * multiplier) >> shift) != n / divisor) return false;
    return true;
}
// The divisions of the gray level and of the shaded bytes as multiplies and
// shifts, for every value they meet.
static_assert(DividesBy(100, 5243, 19, 255 * 100 + 50));
static_assert(DividesBy(255, 0x8081, 23, 255 * 255));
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

// ---- Gray levels --------------------------------------------------------------

uint8_t CQBumpMapFilter::GrayIndex(uint8_t b0, uint8_t b1, uint8_t b2)
{
    return static_cast<uint8_t>((b1 * 59u + b0 * 30u + b2 * 11u + 50u) / 100u);
}

// ---- Streaming state ------------------------------------------------------------

void CQBumpMapFilter::ReleaseStream()
{
    std::vector<BYTE>().swap(m_heightMap);
    std::vector<BYTE>().swap(m_gray);
    std::vector<uint8_t>().swap(m_shades);
    m_shadesValid = false;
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
        m_gray.assign(static_cast<size_t>(width) * static_cast<size_t>(Rows(height)), 0);
        m_shades.assign(kTableBytes, 0);
    } catch (const std::bad_alloc&) {
        ReleaseStream();
        return false;
    }
    m_streamWidth = width;
    m_streamHeight = height;
    PrepareThreads();
    if (m_mapWidth.load(std::memory_order_relaxed) != -1 && !m_workMap.empty()) {
        const Placement p{true, m_workMap.data(), 0, ptrdiff_t{m_workWidth} * 3, m_workWidth, m_workHeight,
                          m_xOffset.load(std::memory_order_relaxed), m_yOffset.load(std::memory_order_relaxed)};
        BuildHeightMapRows(RowView{0, stride}, p, 0, static_cast<LONG>(Rows(height)));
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
           m_gray.size() >= static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
}

// ---- Height map ------------------------------------------------------------------

void CQBumpMapFilter::BuildHeightMapRows(const RowView& view, const Placement& p, LONG j0, LONG j1)
{
    const int64_t w = m_streamWidth;
    const int64_t h = Rows(m_streamHeight);
    const int64_t srcCol = p.xOffset < 0 ? -int64_t{p.xOffset} : 0;
    const int64_t dstCol = p.xOffset < 0 ? 0 : p.xOffset;
    const int64_t srcRow = p.yOffset < 0 ? -int64_t{p.yOffset} : 0;
    const int64_t dstRow = p.yOffset < 0 ? 0 : p.yOffset;
    const int64_t cols = std::min(p.sw - srcCol, w - dstCol);
    const int64_t rows = std::min(p.sh - srcRow, h - dstRow);
    const bool placed = p.src && cols > 0 && rows > 0;
    const size_t rowBytes = static_cast<size_t>(view.stride < 0 ? -view.stride : view.stride);
    for (LONG j = j0; j < j1; ++j) {
        // Every byte of the row white, padding included, but where the source lies.
        BYTE* d = m_heightMap.data() + view.first + j * view.stride;
        if (!placed || j < dstRow || j >= dstRow + rows) {
            std::memset(d, 255, rowBytes);
            continue;
        }
        const size_t before = static_cast<size_t>(dstCol * 3), copied = static_cast<size_t>(cols * 3);
        std::memset(d, 255, before);
        std::memcpy(d + before, p.src + p.srcFirst + (srcRow + j - dstRow) * p.srcStride + srcCol * 3, copied);
        std::memset(d + before + copied, 255, rowBytes - before - copied);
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

CQBumpMapFilter::Placement CQBumpMapFilter::ChooseHeightMap(const FrameBuffers& frame, bool flipped, bool useBuffer,
                                                           LONG xOffset, LONG yOffset)
{
    const bool rebuild = m_mapOffset.load(std::memory_order_relaxed) != 0;
    if (useBuffer) {
        TakeSuppliedMap();
        if (!rebuild) return Placement{false, nullptr, 0, 0, 0, 0, 0, 0};
        if (m_workMap.empty()) return Placement{true, nullptr, 0, 0, 0, 0, xOffset, yOffset};
        // The map comes in the frame's row order; walked against memory
        // order when the frame is.
        const ptrdiff_t mapStride = ptrdiff_t{m_workWidth} * 3;
        return Placement{true, m_workMap.data(), flipped ? (m_workHeight - 1) * mapStride : 0,
                         flipped ? -mapStride : mapStride, m_workWidth, m_workHeight, xOffset, yOffset};
    }
    if (!rebuild) return Placement{false, nullptr, 0, 0, 0, 0, 0, 0};
    return Placement{true, frame.srcBase, frame.src - frame.srcBase, frame.stride, frame.width, frame.height,
                     xOffset, yOffset};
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

namespace {
// What every row of a frame's shading shares.
struct ShadeSetup {
    const CQBumpMapFilter::LightValues* light;
    int64_t ambient;
    int64_t backShade;     // the shade of a slope facing away from the light
    const uint8_t* table;  // the shades of the pairs within +-kTableSpan
};

// The shade of gradient pair (gx, gy) other than (0, 0).
int64_t WorkOutShade(const ShadeSetup& s, LONG gx, LONG gy)
{
    const CQBumpMapFilter::LightValues& L = *s.light;
    const LONG dot = L.lightX * gx + L.lightY * gy + L.depthLightZ;
    if (dot < 0) return s.backShade;
    const double len = std::sqrt(static_cast<double>(gx * gx + gy * gy + L.depthSquared));
    const int64_t sh = static_cast<int64_t>(dot / len);
    const int64_t t = static_cast<int64_t>(L.sinElevation * 255 - static_cast<double>(sh));
    return sh + (std::max<int64_t>(t, 0) * s.ambient) / 255;
}

int64_t ShadeOf(const ShadeSetup& s, LONG gx, LONG gy)
{
    return gx == 0 && gy == 0 ? s.light->lightZ : WorkOutShade(s, gx, gy);
}

// The table's rows gx0 .. gx1 - 1 (counted from -kTableSpan).
void FillShadeRows(const ShadeSetup& s, uint8_t* table, LONG gx0, LONG gx1)
{
    for (LONG i = gx0; i < gx1; ++i)
        for (LONG j = 0; j < kTableSide; ++j)
            table[i * kTableSide + j] = static_cast<uint8_t>(ShadeOf(s, i - kTableSpan, j - kTableSpan));
}

// Whether every shade lies in 0..255, as with Ambient in its put range and a
// light above the picture: the shade is then at most sin e x 255, so the
// table holds bytes and the scaled bytes never exceed their input.
bool ShadesAreBytes(const ShadeSetup& s) { return s.ambient >= 0 && s.ambient <= 255 && s.light->sinElevation >= 0; }

inline LONG InTable(LONG g) { return g >= -kTableSpan && g <= kTableSpan; }

inline uint8_t ByteShade(const ShadeSetup& s, LONG gx, LONG gy)
{
    if (InTable(gx) && InTable(gy)) return s.table[(gx + kTableSpan) * kTableSide + (gy + kTableSpan)];
    return static_cast<uint8_t>(WorkOutShade(s, gx, gy));
}

// The gradient pair of column x from the gray rows p, c, n, its right
// neighbour at column r.
inline void GradientAt(const BYTE* p, const BYTE* c, const BYTE* n, LONG x, LONG r, LONG* gx, LONG* gy)
{
    const LONG l = x - 1;
    *gx = (p[l] + c[l] + n[l]) - (p[r] + c[r] + n[r]);
    *gy = (n[l] + n[x] + n[r]) - (p[l] + p[x] + p[r]);
}

// The row's shading in chunks of pixels, so its scratch fits on the stack.
constexpr LONG kChunk = 256;

// Gray levels of m pixels of a height-map row.
void GrayRow(const BYTE* px, BYTE* gray, LONG m, const BYTE* table)
{
    for (LONG x = 0; x < m; ++x, px += 3) gray[x] = table[CQBumpMapFilter::GrayIndex(px[0], px[1], px[2])];
}

// Region row y of m pixels: shades from gray rows p, c, n, then each input
// byte times its pixel's shade / 255. Any shade, as stored settings allow.
void ShadeRowWide(const ShadeSetup& s, const BYTE* p, const BYTE* c, const BYTE* n, const BYTE* in, BYTE* out, LONG m)
{
    for (LONG x = 0; x < m; ++x) {
        int64_t shade = s.light->lightZ;
        if (x != 0) {
            LONG gx, gy;
            GradientAt(p, c, n, x, x == m - 1 ? 0 : x + 1, &gx, &gy);
            shade = ShadeOf(s, gx, gy);
        }
        for (LONG b = 3 * x; b < 3 * x + 3; ++b) out[b] = static_cast<BYTE>(in[b] * shade / 255);
    }
}

// The same for shades of 0..255.
void ShadeRow(const ShadeSetup& s, const BYTE* p, const BYTE* c, const BYTE* n, const BYTE* in, BYTE* out, LONG m)
{
    uint8_t shade[kChunk];
    for (LONG x0 = 0; x0 < m; x0 += kChunk) {
        const LONG x1 = std::min(m, x0 + kChunk);
        for (LONG x = x0; x < x1; ++x) {
            LONG gx = 0, gy = 0;
            if (x != 0) GradientAt(p, c, n, x, x == m - 1 ? 0 : x + 1, &gx, &gy);
            shade[x - x0] = ByteShade(s, gx, gy);
        }
        for (LONG b = 3 * x0; b < 3 * x1; ++b) out[b] = static_cast<BYTE>(in[b] * shade[b / 3 - x0] / 255u);
    }
}

#if defined(__x86_64__)
#define KALEIDOS_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Sixteen gray levels from 48 bytes of pixels.
KALEIDOS_AVX2_INLINE __m128i Gray16(const BYTE* px, __m256i flip)
{
    // Per pixel: b0 x 30 + b1 x 59 and b2 x 11 in 16 bits, + 50, their sum in 32.
    const __m256i unpack = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2,
                                            -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m256i weights = _mm256_set1_epi32(0x000B3B1E);
    __m256i levels[2];
    for (int half = 0; half < 2; ++half) {
        const BYTE* q = px + 24 * half;
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8));
        // Pixels 0-3 from the first 12 bytes, 4-7 from bytes 12-23 (hi holds them at 4-15).
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), _mm_srli_si128(hi, 4), 1);
        const __m256i pixels = _mm256_shuffle_epi8(bytes, unpack);
        const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(pixels, weights), _mm256_set1_epi16(1));
        const __m256i total = _mm256_add_epi32(sums, _mm256_set1_epi32(50));
        levels[half] = _mm256_srli_epi32(_mm256_mullo_epi32(total, _mm256_set1_epi32(5243)), 19);
    }
    // Sixteen 32-bit levels to bytes, in order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(levels[0], levels[1]), 0xD8);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    return _mm_xor_si128(_mm256_castsi256_si128(bytes), _mm256_castsi256_si128(flip));
}

__attribute__((target("avx2"))) void GrayRowAvx2(const BYTE* px, BYTE* gray, LONG m, const BYTE* table)
{
    // Inverted levels are 255 - v, which for bytes is v ^ 255.
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(table[0]));
    LONG x = 0;
    for (; x + 16 <= m; x += 16, px += 48) _mm_storeu_si128(reinterpret_cast<__m128i*>(gray + x), Gray16(px, flip));
    _mm256_zeroupper();
    GrayRow(px, gray + x, m - x, table);
}

// Sixteen bytes times their shades, / 255.
KALEIDOS_AVX2_INLINE __m128i Scale16(const BYTE* in, __m128i shades)
{
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m256i b = _mm256_cvtepu8_epi16(shades);
    const __m256i product = _mm256_mullo_epi16(a, b);
    const __m256i quotient = _mm256_srli_epi16(_mm256_mulhi_epu16(product, _mm256_set1_epi16(-32639)), 7);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(quotient, quotient), 0x08));
}

KALEIDOS_AVX2_INLINE __m256i Row16(const BYTE* row, LONG at)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)));
}

// Eight shades from the table, for pairs inside it.
KALEIDOS_AVX2_INLINE __m256i Shades8(const uint8_t* table, __m128i gx, __m128i gy)
{
    const __m256i at = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_cvtepi16_epi32(gx), _mm256_set1_epi32(kTableSide)), _mm256_cvtepi16_epi32(gy));
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), at, 1),
                            _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) void ShadeRowAvx2(const ShadeSetup& s, const BYTE* p, const BYTE* c, const BYTE* n,
                                                  const BYTE* in, BYTE* out, LONG m)
{
    alignas(16) uint8_t shade[kChunk];
    const __m256i span = _mm256_set1_epi16(kTableSpan);
    // Each pixel's shade three times over, for the bytes of 16 pixels.
    const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    for (LONG x0 = 0; x0 < m; x0 += kChunk) {
        const LONG x1 = std::min(m, x0 + kChunk);
        LONG x = x0;
        if (x == 0) {
            shade[0] = static_cast<uint8_t>(s.light->lightZ);
            x = 1;
        }
        // Inner columns sixteen at a time: their right neighbour is x + 1.
        for (; x + 16 < m && x + 16 <= x1; x += 16) {
            const __m256i pl = Row16(p, x - 1), pm = Row16(p, x), pr = Row16(p, x + 1);
            const __m256i cl = Row16(c, x - 1), cr = Row16(c, x + 1);
            const __m256i nl = Row16(n, x - 1), nm = Row16(n, x), nr = Row16(n, x + 1);
            const __m256i gx = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(pl, cl), nl),
                                                _mm256_add_epi16(_mm256_add_epi16(pr, cr), nr));
            const __m256i gy = _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(nl, nm), nr),
                                                _mm256_add_epi16(_mm256_add_epi16(pl, pm), pr));
            const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(_mm256_abs_epi16(gx), span),
                                                    _mm256_cmpgt_epi16(_mm256_abs_epi16(gy), span));
            // Pairs off the table give index 0 here and are worked out below.
            const __m256i tx = _mm256_andnot_si256(outside, _mm256_add_epi16(gx, span));
            const __m256i ty = _mm256_andnot_si256(outside, _mm256_add_epi16(gy, span));
            const __m256i lo = Shades8(s.table, _mm256_castsi256_si128(tx), _mm256_castsi256_si128(ty));
            const __m256i hi = Shades8(s.table, _mm256_extracti128_si256(tx, 1), _mm256_extracti128_si256(ty, 1));
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(shade + (x - x0)),
                             _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08)));
            if (!_mm256_testz_si256(outside, outside)) {
                alignas(32) int16_t gxs[16], gys[16];
                _mm256_store_si256(reinterpret_cast<__m256i*>(gxs), gx);
                _mm256_store_si256(reinterpret_cast<__m256i*>(gys), gy);
                for (int k = 0; k < 16; ++k)
                    if (!InTable(gxs[k]) || !InTable(gys[k]))
                        shade[x - x0 + k] = static_cast<uint8_t>(WorkOutShade(s, gxs[k], gys[k]));
            }
        }
        // The few columns left, the last one with column 0 as its right neighbour.
        for (; x < x1; ++x) {
            LONG gx, gy;
            GradientAt(p, c, n, x, x == m - 1 ? 0 : x + 1, &gx, &gy);
            shade[x - x0] = ByteShade(s, gx, gy);
        }
        LONG k = x0;
        for (; k + 16 <= x1; k += 16) {
            const __m128i sh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shade + (k - x0)));
            BYTE* o = out + 3 * k;
            const BYTE* i = in + 3 * k;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Scale16(i, _mm_shuffle_epi8(sh, spread0)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), Scale16(i + 16, _mm_shuffle_epi8(sh, spread1)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), Scale16(i + 32, _mm_shuffle_epi8(sh, spread2)));
        }
        _mm256_zeroupper();  // the plain code after it would slow down otherwise
        for (LONG b = 3 * k; b < 3 * x1; ++b) out[b] = static_cast<BYTE>(in[b] * shade[b / 3 - x0] / 255u);
    }
}
#undef KALEIDOS_AVX2_INLINE
#endif
}  // namespace

void CQBumpMapFilter::Render(const FrameBuffers& frame, const RowView& view, const Placement& placement,
                             const ShadeRegion& r, const EffectArea* area)
{
    UpdateLight();
    const LightValues& L = m_light;
    const int64_t ambient = m_ambient.load(std::memory_order_relaxed);
    // Bounded by |Ambient| since the sine is, so the conversion is defined.
    const ShadeSetup setup{&L, ambient, static_cast<int64_t>(static_cast<double>(ambient) * L.sinElevation),
                           m_shades.data()};
    const bool bytes = ShadesAreBytes(setup);
    // The table holds for one light and Ambient.
    const ShadeKey key{L.lightX, L.lightY, L.depthSquared, L.depthLightZ, L.lightZ, static_cast<LONG>(ambient),
                       L.sinElevation};
    if (bytes && (!m_shadesValid || !(key == m_shadeKey))) {
        ParallelFor(kTableSide, 8, [&](int64_t i0, int64_t i1) {
            FillShadeRows(setup, m_shades.data(), static_cast<LONG>(i0), static_cast<LONG>(i1));
        });
        m_shadeKey = key;
        m_shadesValid = true;
    }
    auto grayRow = GrayRow;
    auto shadeRow = bytes ? ShadeRow : ShadeRowWide;
#if defined(__x86_64__)
    if (ActiveIsa() == Isa::Avx2) {
        grayRow = GrayRowAvx2;
        if (bytes) shadeRow = ShadeRowAvx2;
    }
#endif

    // First the image, row by row, and the gray levels of the region's rows.
    const LONG m = r.m, n = r.n;
    BYTE* gray = m_gray.data();
    const ptrdiff_t left = ptrdiff_t{r.left} * 3;
    ParallelFor(frame.height, RowsPerBand(frame.width), [&](int64_t j0, int64_t j1) {
        if (placement.rebuild) BuildHeightMapRows(view, placement, static_cast<LONG>(j0), static_cast<LONG>(j1));
        for (LONG j = std::max<LONG>(static_cast<LONG>(j0), r.origin); j < std::min<int64_t>(j1, r.origin + n); ++j)
            grayRow(m_heightMap.data() + view.first + j * view.stride + left,
                    gray + static_cast<size_t>(j - r.origin) * static_cast<size_t>(m), m, L.gray);
    });
    if (m <= 0 || n <= 0) {
        if (area) FillAroundArea(frame, *area, 0, frame.height, Surroundings::Copy);
        return;
    }
    // Then the shading: region rows (y - 1) mod n, y and (y + 1) mod n are
    // the neighbours of row y, so the first and last rows meet.
    auto rows = [&](LONG y0, LONG y1) {
        for (LONG y = y0; y < y1; ++y) {
            const size_t at = static_cast<size_t>(r.origin + y);
            const BYTE* g = gray;
            const size_t mm = static_cast<size_t>(m);
            const ptrdiff_t offset = view.first + static_cast<ptrdiff_t>(at) * view.stride + left;
            shadeRow(setup, g + static_cast<size_t>((y + n - 1) % n) * mm, g + static_cast<size_t>(y) * mm,
                     g + static_cast<size_t>((y + 1) % n) * mm, frame.srcBase + offset, frame.dstBase + offset, m);
        }
    };
    if (area) {
        ForAreaBands(frame, *area, Surroundings::Copy, rows);
    } else {
        ParallelFor(n, RowsPerBand(m), [&](int64_t y0, int64_t y1) { rows(static_cast<LONG>(y0), static_cast<LONG>(y1)); });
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
    const Placement placement = ChooseHeightMap(frame, view.stride < 0, useBuffer, xOffset, yOffset);
    Render(frame, view, placement, ShadeRegion{0, 0, frame.width, frame.height}, nullptr);
}

void CQBumpMapFilter::ProcessArea(const FrameBuffers& frame, const EffectArea& area)
{
    if (!StateFits(frame)) {
        CopyFrame(frame);
        return;
    }
    const bool useBuffer =
        m_useBuffer.load(std::memory_order_relaxed) != 0 && m_mapWidth.load(std::memory_order_relaxed) != -1;
    const LONG xOffset = m_xOffset.load(std::memory_order_relaxed);
    const LONG yOffset = m_yOffset.load(std::memory_order_relaxed);
    const RowView view{frame.src - frame.srcBase, frame.stride};
    const Placement placement = ChooseHeightMap(frame, view.stride < 0, useBuffer, xOffset, yOffset);
    Render(frame, view, placement, ShadeRegion{area.left, area.originRow, area.Width(), area.Height()}, &area);
}
