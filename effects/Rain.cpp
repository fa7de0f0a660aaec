#include "effects/Rain.h"
#include "effects/Bands.h"
#include "effects/EffectSupport.h"
#include "platform/parallel/isa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr int kHeightShift = 16;   // heights are 16.16 fixed point
constexpr int kDampingShift = 16;
constexpr int kSlopeShift = kHeightShift - 1;

// Entry t is s x |s| for the signed byte s that t encodes.
constexpr std::array<int32_t, 256> kSlopeTable = [] {
    std::array<int32_t, 256> table{};
    for (int32_t t = 0; t < 256; ++t) table[t] = t < 128 ? t * t : -(256 - t) * (256 - t);
    return table;
}();

// Height arithmetic wraps at 32 bits instead of overflowing.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(a) * k); }

LONG Clamp(LONG v, LONG high) { return v < 0 ? 0 : (v > high ? high : v); }

void CopyPixel(BYTE* dst, const BYTE* src)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}
}  // namespace

// ---- Parameters -------------------------------------------------------------

HRESULT CQRainFilter::put_RandomRain(VARIANT_BOOL value)
{
    const LONG flag = value != 0 ? 1 : 0;
    const LONG stored = m_randomRain.load(std::memory_order_relaxed);
    if (stored == flag) return S_OK;
    // Every return to random rain begins with a new shower.
    if (flag && stored <= 0) m_showerResetPending.store(true, std::memory_order_relaxed);
    m_randomRain.store(flag, std::memory_order_relaxed);
    return S_OK;
}

CQRainFilter::Params CQRainFilter::Snapshot() const
{
    // Values read from settings may lie outside the put ranges; they count
    // work per frame, so they are limited where they are used.
    return {m_randomRain.load(std::memory_order_relaxed),
            std::clamp(m_waveSpeed.load(std::memory_order_relaxed), kMinWaveSpeed, kMaxWaveSpeed),
            std::clamp(m_density.load(std::memory_order_relaxed), kMinDensity, kMaxDensity)};
}

// ---- Negotiation and streaming ----------------------------------------------

void CQRainFilter::ResetShower()
{
    m_showerResetPending.store(false, std::memory_order_relaxed);
    m_shower = ShowerState{};
}

CQRainFilter::ShowerState CQRainFilter::Shower() const
{
    return m_showerResetPending.load(std::memory_order_relaxed) ? ShowerState{} : m_shower;
}

bool CQRainFilter::AllocateStreamState(size_t cells)
{
    m_grids.reset(new (std::nothrow) int32_t[3 * cells]);
    m_displacement.reset(new (std::nothrow) int8_t[2 * cells]);
    return m_grids && m_displacement;
}

void CQRainFilter::ReleaseStreamState()
{
    m_grids.reset();
    m_displacement.reset();
    m_current = m_previous = m_scratch = nullptr;
    m_gridWidth = m_gridHeight = 0;
    m_streamWidth = m_streamHeight = 0;
}

HRESULT CQRainFilter::StartStreaming()
{
    ResetShower();
    ReleaseStreamState();
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    // Without water of at least 5 x 5 cells, or without the memory for it,
    // frames pass through unchanged.
    if (width >= kDesc.minWidth && height >= kDesc.minHeight) {
        const LONG gw = width / 2 + 1;
        const LONG gh = height / 2 + 1;
        const size_t cells = static_cast<size_t>(gw) * static_cast<size_t>(gh);
        if (AllocateStreamState(cells)) {
            std::memset(m_grids.get(), 0, 3 * cells * sizeof(int32_t));
            std::memset(m_displacement.get(), 0, 2 * cells);
            m_current = m_grids.get();
            m_previous = m_current + cells;
            m_scratch = m_previous + cells;
            m_gridWidth = gw;
            m_gridHeight = gh;
            m_streamWidth = width;
            m_streamHeight = height;
        } else {
            ReleaseStreamState();
        }
    }
    return CQEFXCommon::StartStreaming();
}

HRESULT CQRainFilter::StopStreaming()
{
    ReleaseStreamState();
    return CQEFXCommon::StopStreaming();
}

bool CQRainFilter::StateFits(const FrameBuffers& frame) const
{
    return m_current && frame.width == m_streamWidth && frame.height == m_streamHeight;
}

// ---- Simulation -------------------------------------------------------------

int8_t CQRainFilter::Slope(int32_t difference)
{
    const uint32_t t = static_cast<uint32_t>(difference >> kSlopeShift) & 0xFF;
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(kSlopeTable[t]) & 0xFF));
}

int32_t CQRainFilter::DrawAmplitude()
{
    const int32_t depth = -2 - static_cast<int32_t>(m_random.Draw() >> 28);
    return Mul(depth, 1u << kHeightShift);
}

void CQRainFilter::MakeDrop(int32_t amplitude)
{
    const LONG gw = m_gridWidth;
    const LONG gx = static_cast<LONG>(m_random.Draw() % static_cast<uint32_t>(gw - 4)) + 2;
    const LONG gy = static_cast<LONG>(m_random.Draw() % static_cast<uint32_t>(m_gridHeight - 4)) + 2;
    const int32_t half = amplitude / 2;
    const int32_t quarter = amplitude / 4;
    // Same values in both grids: the drop starts without velocity.
    for (int32_t* grid : {m_current, m_previous}) {
        int32_t* centre = grid + gy * gw + gx;
        centre[-gw - 1] = quarter;
        centre[-gw] = half;
        centre[-gw + 1] = quarter;
        centre[-1] = half;
        centre[0] = amplitude;
        centre[1] = half;
        centre[gw - 1] = quarter;
        centre[gw] = half;
        centre[gw + 1] = quarter;
    }
}

void CQRainFilter::FixedRain(LONG density)
{
    m_shower.amplitude = DrawAmplitude();
    for (LONG i = 0; i < density; ++i) MakeDrop(m_shower.amplitude);
}

void CQRainFilter::AdvancePhase()
{
    ShowerState& s = m_shower;
    switch (s.phase) {
    case 0: {
        const uint32_t r = m_random.Draw() >> 23;
        s.phase = 1;
        s.counter = static_cast<LONG>(r) + 100;
        s.probability = 0;
        s.step = static_cast<LONG>(0xFFFFFFu / (r + 100));
        s.amplitude = DrawAmplitude();
        s.peak = static_cast<LONG>(2u << (m_random.Draw() >> 30));
        break;
    }
    case 1:
        s.phase = 2;
        s.counter = 16 * s.peak - 16;
        s.probability = 0xFFFFFF;
        s.intensity = 1;
        s.step = 1;
        break;
    case 2:
        s.phase = 3;
        s.counter = static_cast<LONG>(m_random.Draw() >> 22) + 1000;
        s.step = 0;
        break;
    case 3:
        s.phase = 4;
        s.counter = 16 * s.peak - 16;
        s.step = -1;
        break;
    case 4: {
        const uint32_t r = m_random.Draw() >> 24;
        s.phase = 5;
        s.counter = static_cast<LONG>(r) + 60;
        s.step = -static_cast<LONG>(s.probability / (r + 60));
        break;
    }
    default:
        s.phase = 0;
        s.counter = static_cast<LONG>(m_random.Draw() >> 23) + 500;
        s.probability = 0;
        break;
    }
}

void CQRainFilter::RandomRain()
{
    ShowerState& s = m_shower;
    if (s.counter == 0) AdvancePhase();
    switch (s.phase) {
    case 1:
    case 5:
        if ((m_random.Draw() >> 8) < s.probability) MakeDrop(s.amplitude);
        s.probability += static_cast<uint32_t>(s.step);
        break;
    case 2:
    case 3:
    case 4:
        for (LONG i = 0, n = s.intensity / 16; i < n; ++i) MakeDrop(s.amplitude);
        s.intensity += s.step;
        break;
    default:
        break;
    }
    s.counter -= 1;
}

namespace {
// ---- The simulation, a band of grid rows at a time ---------------------------
//
// The first half of a step reads the current and previous heights and gives
// the scratch heights; the second reads only those. A band of rows works
// out the scratch rows it needs itself, so a whole step is one split.

#if defined(__x86_64__)
#define KALEIDOS_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

KALEIDOS_AVX2_INLINE __m256i Load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
#endif

// What each pass does to one grid row: to cell x and, in AVX2, to the eight
// cells from x, with the same wrapping 32-bit sums and arithmetic shifts.

// A scratch row: c + v + ((S8 - 9c) >> 3) - (v >> 16) from the current rows
// above, at and below it and the previous row at it.
struct WaveRow {
    const int32_t *up, *mid, *down, *prev;
    int32_t* out;
    void Cell(LONG x) const
    {
        const int32_t c = mid[x];
        const int32_t v = Sub(c, prev[x]);
        int32_t s8 = Add(Add(up[x - 1], up[x]), up[x + 1]);
        s8 = Add(Add(s8, mid[x - 1]), mid[x + 1]);
        s8 = Add(Add(Add(s8, down[x - 1]), down[x]), down[x + 1]);
        const int32_t wave = Sub(s8, Mul(c, 9)) >> 3;
        out[x] = Sub(Add(Add(c, v), wave), v >> kDampingShift);
    }
#if defined(__x86_64__)
    KALEIDOS_AVX2_INLINE void Eight(LONG x) const
    {
        const __m256i cv = Load8(mid + x);
        const __m256i v = _mm256_sub_epi32(cv, Load8(prev + x));
        __m256i s8 = _mm256_add_epi32(_mm256_add_epi32(Load8(up + x - 1), Load8(up + x)), Load8(up + x + 1));
        s8 = _mm256_add_epi32(_mm256_add_epi32(s8, Load8(mid + x - 1)), Load8(mid + x + 1));
        s8 = _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(s8, Load8(down + x - 1)), Load8(down + x)),
                              Load8(down + x + 1));
        const __m256i nine = _mm256_add_epi32(_mm256_slli_epi32(cv, 3), cv);
        const __m256i wave = _mm256_srai_epi32(_mm256_sub_epi32(s8, nine), 3);
        const __m256i result = _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(cv, v), wave),
                                                _mm256_srai_epi32(v, kDampingShift));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), result);
    }
#endif
};

// A row of new heights: (the four direct neighbours + 60 x scratch) >> 6,
// from the scratch rows above, at and below it.
struct SmoothRow {
    const int32_t *up, *mid, *down;
    int32_t* out;
    void Cell(LONG x) const
    {
        const int32_t cross = Add(Add(up[x], down[x]), Add(mid[x - 1], mid[x + 1]));
        out[x] = Add(cross, Mul(mid[x], 60)) >> 6;
    }
#if defined(__x86_64__)
    KALEIDOS_AVX2_INLINE void Eight(LONG x) const
    {
        const __m256i cross = _mm256_add_epi32(_mm256_add_epi32(Load8(up + x), Load8(down + x)),
                                               _mm256_add_epi32(Load8(mid + x - 1), Load8(mid + x + 1)));
        const __m256i sv = Load8(mid + x);
        // 60 x s as 64s - 4s, wrapping as the product does.
        const __m256i sixty = _mm256_sub_epi32(_mm256_slli_epi32(sv, 6), _mm256_slli_epi32(sv, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_srai_epi32(_mm256_add_epi32(cross, sixty), 6));
    }
#endif
};

// A row of the displacement map: the (dx, dy) slopes to the right and below.
struct SlopeRow {
    const int32_t *mid, *down;
    int8_t* map;
    void Cell(LONG x) const
    {
        map[2 * x] = CQRainFilter::Slope(Sub(mid[x], mid[x + 1]));
        map[2 * x + 1] = CQRainFilter::Slope(Sub(mid[x], down[x]));
    }
#if defined(__x86_64__)
    // The slope byte worked out rather than looked up: the entry's low 8
    // bits are t x t for t < 128 and -(256 - t)^2, which has the low bits of
    // -(t x t), for t >= 128.
    KALEIDOS_AVX2_INLINE static __m256i Slope8(__m256i difference)
    {
        const __m256i t = _mm256_and_si256(_mm256_srli_epi32(difference, kSlopeShift), _mm256_set1_epi32(0xFF));
        const __m256i negative = _mm256_cmpgt_epi32(t, _mm256_set1_epi32(127));
        const __m256i square = _mm256_mullo_epi32(t, t);
        return _mm256_and_si256(_mm256_sub_epi32(_mm256_xor_si256(square, negative), negative),
                                _mm256_set1_epi32(0xFF));
    }
    KALEIDOS_AVX2_INLINE void Eight(LONG x) const
    {
        const __m256i c = Load8(mid + x);
        const __m256i dx = Slope8(_mm256_sub_epi32(c, Load8(mid + x + 1)));
        const __m256i dy = Slope8(_mm256_sub_epi32(c, Load8(down + x)));
        // (dx, dy) byte pairs in cell order.
        const __m256i pairs = _mm256_or_si256(dx, _mm256_slli_epi32(dy, 8));
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(pairs, pairs), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(map + 2 * x), _mm256_castsi256_si128(words));
    }
#endif
};

// Cells [first, last) of a row.
template <class Row>
void RunRow(const Row& row, LONG first, LONG last, bool avx2);

template <class Row>
void PlainRow(const Row& row, LONG first, LONG last)
{
    for (LONG x = first; x < last; ++x) row.Cell(x);
}

#if defined(__x86_64__)
template <class Row>
__attribute__((target("avx2"))) void WideRow(const Row& row, LONG first, LONG last)
{
    LONG x = first;
    for (; x + 8 <= last; x += 8) row.Eight(x);
    _mm256_zeroupper();  // the plain code after it would slow down otherwise
    PlainRow(row, x, last);
}
#endif

template <class Row>
void RunRow(const Row& row, LONG first, LONG last, bool avx2)
{
#if defined(__x86_64__)
    if (avx2) return WideRow(row, first, last);
#endif
    (void)avx2;
    PlainRow(row, first, last);
}

// The widest grid whose step keeps its scratch rows on the stack.
constexpr LONG kStackRowCells = 4096;

// Both halves of a step over the interior rows [gy0, gy1) of a gw x gh grid:
// the scratch rows come one at a time into a ring of three, the band's first
// and last rows' outer neighbours (which other bands own) worked out again
// here, so the band needs nothing from any other. Border cells stay 0.
void StepBand(const int32_t* cur, const int32_t* prev, int32_t* next, LONG gw, LONG gh, LONG gy0, LONG gy1,
              bool avx2)
{
    alignas(32) int32_t ring[3][kStackRowCells];
    int32_t* up = ring[0];
    int32_t* mid = ring[1];
    int32_t* down = ring[2];
    const size_t rowBytes = static_cast<size_t>(gw) * sizeof(int32_t);
    for (int32_t* row : {up, mid, down}) std::memset(row, 0, rowBytes);
    auto scratch = [&](LONG k, int32_t* out) {
        if (k <= 0 || k >= gh - 1) {
            std::memset(out, 0, rowBytes);
            return;
        }
        const int32_t* c = cur + ptrdiff_t{k} * gw;
        RunRow(WaveRow{c - gw, c, c + gw, prev + ptrdiff_t{k} * gw, out}, 1, gw - 1, avx2);
    };
    scratch(gy0 - 1, up);
    scratch(gy0, mid);
    for (LONG gy = gy0; gy < gy1; ++gy) {
        scratch(gy + 1, down);
        RunRow(SmoothRow{up, mid, down, next + ptrdiff_t{gy} * gw}, 1, gw - 1, avx2);
        int32_t* reused = up;
        up = mid;
        mid = down;
        down = reused;
    }
}
}  // namespace

void CQRainFilter::Step()
{
    const LONG gw = m_gridWidth;
    const LONG gh = m_gridHeight;
    const bool avx2 = ActiveIsa() == Isa::Avx2;
    const int64_t rowsPerBand = RowsPerBand(gw);
    const int32_t* cur = m_current;
    const int32_t* prev = m_previous;
    if (gw <= kStackRowCells) {
        // One split: every band reads only the current and previous grids and
        // writes its rows of the new one, in the scratch grid's storage.
        int32_t* next = m_scratch;
        ParallelFor(gh - 2, rowsPerBand, [&](int64_t a, int64_t b) {
            StepBand(cur, prev, next, gw, gh, static_cast<LONG>(a + 1), static_cast<LONG>(b + 1), avx2);
        });
        m_scratch = m_previous;
        m_previous = m_current;
        m_current = next;
        return;
    }
    // Wider grids: the scratch grid in full, then the new heights into the
    // previous grid's storage, one split each.
    int32_t* scratch = m_scratch;
    int32_t* next = m_previous;
    ParallelFor(gh - 2, rowsPerBand, [&](int64_t a, int64_t b) {
        for (LONG gy = static_cast<LONG>(a + 1); gy < b + 1; ++gy) {
            const int32_t* c = cur + ptrdiff_t{gy} * gw;
            RunRow(WaveRow{c - gw, c, c + gw, prev + ptrdiff_t{gy} * gw, scratch + ptrdiff_t{gy} * gw}, 1, gw - 1,
                   avx2);
        }
    });
    ParallelFor(gh - 2, rowsPerBand, [&](int64_t a, int64_t b) {
        for (LONG gy = static_cast<LONG>(a + 1); gy < b + 1; ++gy) {
            const int32_t* s = scratch + ptrdiff_t{gy} * gw;
            RunRow(SmoothRow{s - gw, s, s + gw, next + ptrdiff_t{gy} * gw}, 1, gw - 1, avx2);
        }
    });
    m_previous = m_current;
    m_current = next;
}

void CQRainFilter::ComputeDisplacement()
{
    const LONG gw = m_gridWidth;
    const int32_t* cur = m_current;
    int8_t* map = m_displacement.get();
    const bool avx2 = ActiveIsa() == Isa::Avx2;
    // Every cell but those of the last row and column.
    ParallelFor(m_gridHeight - 1, RowsPerBand(gw), [&](int64_t a, int64_t b) {
        for (LONG gy = static_cast<LONG>(a); gy < b; ++gy) {
            const int32_t* c = cur + ptrdiff_t{gy} * gw;
            RunRow(SlopeRow{c, c + gw, map + 2 * ptrdiff_t{gy} * gw}, 0, gw - 1, avx2);
        }
    });
}

void CQRainFilter::Simulate(const Params& params)
{
    if (m_showerResetPending.load(std::memory_order_relaxed)) ResetShower();
    if (params.randomRain > 0)
        RandomRain();
    else
        FixedRain(params.density);
    for (LONG i = 0; i < params.waveSpeed; ++i) Step();
    ComputeDisplacement();
}

// ---- Rendering ----------------------------------------------------------------

namespace {
// What every block row of a frame shares.
struct BlockSetup {
    const FrameBuffers* f;
    const int8_t* map;
    LONG gw;
};

// The blocks of the block row at y whose top-left pixels are x0, x0 + 2, .. <= x1.
void RenderBlocks(const BlockSetup& s, LONG y, LONG x0, LONG x1)
{
    const FrameBuffers& f = *s.f;
    const LONG maxX = f.width - 1;
    const LONG maxY = f.height - 1;
    BYTE* out0 = f.DstRow(y);
    BYTE* out1 = f.DstRow(y + 1);
    for (LONG x = x0; x <= x1; x += 2) {
        const int8_t* e = s.map + 2 * ((y / 2) * s.gw + x / 2);
        const int8_t* right = e + 2;
        const int8_t* below = e + 2 * s.gw;
        const LONG sx0 = Clamp(x + e[0], maxX);
        const LONG sy0 = Clamp(y + e[1], maxY);
        const LONG sx1 = Clamp(x + 1 + (e[0] + right[0]) / 2, maxX);
        const LONG sy1 = Clamp(y + 1 + (e[1] + below[1]) / 2, maxY);
        const BYTE* in0 = f.SrcRow(sy0);
        const BYTE* in1 = f.SrcRow(sy1);
        CopyPixel(out0 + 3 * x, in0 + 3 * sx0);
        CopyPixel(out0 + 3 * (x + 1), in0 + 3 * sx1);
        CopyPixel(out1 + 3 * x, in1 + 3 * sx0);
        CopyPixel(out1 + 3 * (x + 1), in1 + 3 * sx1);
    }
}

#if defined(__x86_64__)
KALEIDOS_AVX2_INLINE __m256i Clamp8(__m256i v, __m256i high)
{
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), high);
}

// (a + b) / 2, truncated toward zero as the division of signed values is.
KALEIDOS_AVX2_INLINE __m256i Half8(__m256i a, __m256i b)
{
    const __m256i sum = _mm256_add_epi32(a, b);
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_srli_epi32(sum, 31)), 1);
}

// The eight signed bytes at p, p + 2, .., p + 14 as 32-bit values.
KALEIDOS_AVX2_INLINE __m256i Every2nd8(const int8_t* p)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i even = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1));
    return _mm256_cvtepi8_epi32(even);
}

// Sixteen pixels, a from the even and b from the odd ones, stored as 48
// bytes; the four bytes after them are written too and must be rewritten.
KALEIDOS_AVX2_INLINE void StorePairs(BYTE* out, __m256i a, __m256i b)
{
    const __m256i lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i p0 = _mm256_shuffle_epi8(lo, pack), p1 = _mm256_shuffle_epi8(hi, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(p0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(p1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(p0, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(p1, 1));
}

// The four bytes at each offset; lanes beyond `safe` (the frame's last
// pixel, whose fourth byte lies past the buffer) take `last` instead.
KALEIDOS_AVX2_INLINE __m256i Gather(const int* src, __m256i at, __m256i safe, __m256i last)
{
    const __m256i ok = _mm256_cmpgt_epi32(_mm256_add_epi32(safe, _mm256_set1_epi32(1)), at);
    return _mm256_mask_i32gather_epi32(last, src, at, ok, 1);
}

// Eight blocks at a time: the same clamped positions, the pixels gathered
// four bytes each. A gather never reads past the buffer: the frame's last
// pixel is taken from a copy of its three bytes.
__attribute__((target("avx2"))) void RenderBlocksAvx2(const BlockSetup& s, LONG y, LONG x0, LONG x1)
{
    const FrameBuffers& f = *s.f;
    LONG x = x0;
    // Eight blocks and one more after them, whose pixels the stores spill into.
    if (x + 16 <= x1) {
        const int stride = static_cast<int>(f.stride);
        const __m256i maxX = _mm256_set1_epi32(f.width - 1), maxY = _mm256_set1_epi32(f.height - 1);
        const __m256i strideV = _mm256_set1_epi32(stride);
        const __m256i safe = _mm256_set1_epi32(f.frameBytes - 4);
        uint32_t lastBytes = 0;
        std::memcpy(&lastBytes, f.src + f.frameBytes - 3, 3);
        const __m256i lastV = _mm256_set1_epi32(static_cast<int>(lastBytes));
        const __m256i lanes = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
        const __m256i yv = _mm256_set1_epi32(y);
        const __m256i one = _mm256_set1_epi32(1);
        const int* src = reinterpret_cast<const int*>(f.src);
        for (; x + 16 <= x1; x += 16) {
            const int8_t* e = s.map + 2 * ((y / 2) * s.gw + x / 2);
            const __m256i dx = Every2nd8(e), rightDx = Every2nd8(e + 2);
            const __m256i dy = Every2nd8(e + 1), belowDy = Every2nd8(e + 1 + 2 * s.gw);
            const __m256i xv = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
            const __m256i sx0 = Clamp8(_mm256_add_epi32(xv, dx), maxX);
            const __m256i sy0 = Clamp8(_mm256_add_epi32(yv, dy), maxY);
            const __m256i sx1 = Clamp8(_mm256_add_epi32(_mm256_add_epi32(xv, one), Half8(dx, rightDx)), maxX);
            const __m256i sy1 = Clamp8(_mm256_add_epi32(_mm256_add_epi32(yv, one), Half8(dy, belowDy)), maxY);
            const __m256i row0 = _mm256_mullo_epi32(sy0, strideV), row1 = _mm256_mullo_epi32(sy1, strideV);
            const __m256i col0 = _mm256_add_epi32(sx0, _mm256_add_epi32(sx0, sx0));
            const __m256i col1 = _mm256_add_epi32(sx1, _mm256_add_epi32(sx1, sx1));
            StorePairs(f.DstRow(y) + 3 * x, Gather(src, _mm256_add_epi32(row0, col0), safe, lastV),
                       Gather(src, _mm256_add_epi32(row0, col1), safe, lastV));
            StorePairs(f.DstRow(y + 1) + 3 * x, Gather(src, _mm256_add_epi32(row1, col0), safe, lastV),
                       Gather(src, _mm256_add_epi32(row1, col1), safe, lastV));
        }
        _mm256_zeroupper();  // the plain code after it would slow down otherwise
    }
    RenderBlocks(s, y, x, x1);
}
#undef KALEIDOS_AVX2_INLINE
#endif
}  // namespace

void CQRainFilter::Render(const FrameBuffers& f, LONG x0, LONG x1, LONG y0, LONG y1) const
{
    // Blocks start on even pixels and need their partner column and row.
    x0 = std::max<LONG>(x0, 0);
    y0 = std::max<LONG>(y0, 0);
    x0 += x0 & 1;
    y0 += y0 & 1;
    x1 = std::min(x1, f.width - 2);
    y1 = std::min(y1, f.height - 2);
    if (y1 < y0 || x1 < x0) return;
    const BlockSetup s{&f, m_displacement.get(), m_gridWidth};
    auto blocks = RenderBlocks;
#if defined(__x86_64__)
    // Gathers take 32-bit offsets from the first byte of a bottom-up frame.
    if (ActiveIsa() == Isa::Avx2 && f.stride > 0 && f.src == f.srcBase) blocks = RenderBlocksAvx2;
#endif
    ParallelFor((y1 - y0) / 2 + 1, RowsPerBand(f.width) / 2 + 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b) blocks(s, y0 + static_cast<LONG>(2 * b), x0, x1);
    });
}

void CQRainFilter::ProcessFrame(const FrameBuffers& f)
{
    const Params params = Snapshot();
    if (!StateFits(f)) {
        CopyFrame(f);
        return;
    }
    Simulate(params);
    Render(f, 0, f.width, 0, f.height);
    // A lone last column or row has no block; it shows the input.
    if (f.width & 1) {
        for (LONG y = 0; y < f.height; ++y) CopyPixel(f.DstRow(y) + 3 * (f.width - 1), f.SrcRow(y) + 3 * (f.width - 1));
    }
    if (f.height & 1) std::memcpy(f.DstRow(f.height - 1), f.SrcRow(f.height - 1), static_cast<size_t>(f.width) * 3);
}

void CQRainFilter::ProcessArea(const FrameBuffers& f, const EffectArea& area)
{
    const Params params = Snapshot();
    // The frame's rows copied in bands, before any block is written over them.
    ParallelFor(f.height, RowsPerBand(f.width), [&](int64_t r0, int64_t r1) {
        const size_t rowBytes = static_cast<size_t>(f.stride < 0 ? -f.stride : f.stride);
        for (LONG r = static_cast<LONG>(r0); r < r1; ++r) std::memcpy(f.DstRow(r), f.SrcRow(r), rowBytes);
    });
    if (!StateFits(f)) return;
    // Too small an area freezes the water for this frame.
    if (area.Height() < 4 || area.Width() < 4) return;
    Simulate(params);
    // Inclusive at both ends, tested on the block's top-left pixel.
    Render(f, area.left, area.right, area.originRow, area.originRow + area.Height());
}
