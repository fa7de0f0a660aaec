#include "effects/Dizzy.h"
#include "effects/Bands.h"
#include "effects/EffectSupport.h"
#include "platform/parallel/isa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// trunc(v x 65536) as a 16.16 value. A NaN or out-of-range product (a
// degenerate 1 x 1 region divides 0 by 0) gives INT32_MIN, as the x86
// truncating conversion does, instead of undefined behaviour.
int32_t ToFixed(double v)
{
    const double scaled = v * 65536.0;
    if (!(scaled >= -2147483648.0 && scaled < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// Three quarters of the history pixel and one quarter of the input pixel, as
// one packed multiply-add: the first byte keeps its two low bits.
inline uint32_t Blend(uint32_t h24, uint32_t p24) { return ((h24 & 0xFCFCFFu) * 3u + (p24 & 0xFCFCFFu)) >> 2; }

inline uint32_t Load3(const BYTE* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }
inline uint32_t Load4(const BYTE* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store3(BYTE* p, uint32_t v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
}

// Bytes after the two frames of history: samples are read four at a time.
constexpr size_t kSpareBytes = 4;

// One 16.16 accumulator pair. The additions wrap as 32-bit values, and the
// integer part is taken with a flooring shift.
struct Walker {
    uint32_t x, y;
};
}  // namespace

DizzySteps DizzySamplingSteps(LONG w, LONG h, double t, double zoom)
{
    const double hw = static_cast<double>(w / 2);
    const double hh = static_cast<double>(h / 2);
    const double a = 5.0 * std::sin(1.9 * t + 5.0) + 10.0 * std::sin(t);
    const double q = (hw * hw + hh * hh) * zoom;
    const double m = w > h ? hw : hh;
    const double k = w > h ? hh : hw;
    const double c = a >= 0.0 ? std::min(m, a) : std::max(-m, a);
    const double kc = ((m - std::fabs(c)) * m + k * k) / q;
    const double ks = k * c / q;
    DizzySteps s;
    s.colX = ToFixed(kc);
    s.colY = ToFixed(ks);
    s.rowX = ToFixed(ks * hh - kc * hw + hw + 2.0 * std::cos(5.0 * t));
    s.rowY = ToFixed(hh - (kc * hh + ks * hw) + 2.0 * std::sin(6.0 * t));
    return s;
}

std::unique_ptr<BYTE[]> CQDizzyFilter::AllocateHistory(size_t bytes)
{
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[bytes]);
}

HRESULT CQDizzyFilter::StartStreaming()
{
    m_state.reset();
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    // Without history (no memory, or no frame) every frame passes through
    // unchanged; streaming itself goes ahead.
    if (width > 0 && rows > 0 && rows <= INT32_MAX) {
        const size_t frameBytes = static_cast<size_t>(width) * static_cast<size_t>(rows) * 3;
        std::unique_ptr<State> state(new (std::nothrow) State);
        // Spare bytes after the second frame: samples are read four bytes at a time.
        if (state) state->storage = AllocateHistory(frameBytes * 2 + kSpareBytes);
        if (state && state->storage) {
            std::memset(state->storage.get(), 0, frameBytes * 2 + kSpareBytes);
            state->history = state->storage.get();
            state->work = state->storage.get() + frameBytes;
            state->width = width;
            state->rows = static_cast<LONG>(rows);
            state->t = 0.0;
            m_state = std::move(state);
        }
    }
    return CQEFXCommon::StartStreaming();
}

HRESULT CQDizzyFilter::StopStreaming()
{
    m_state.reset();
    return CQEFXCommon::StopStreaming();
}

CQDizzyFilter::State* CQDizzyFilter::StateFor(const FrameBuffers& frame)
{
    // The history is sized once per stream; a frame of any other size (a
    // reconnection while streaming) passes through rather than resizing on
    // the streaming thread.
    State* s = m_state.get();
    if (s && s->width == frame.width && s->rows == frame.height) return s;
    CopyFrame(frame);
    return nullptr;
}

void CQDizzyFilter::BeginFrame(LONG w, LONG h)
{
    State& s = *m_state;
    s.speed = m_lRotationSpeed.load(std::memory_order_relaxed) / 1000.0;
    // In double, so a stored ZoomLevel near the LONG limit cannot overflow.
    s.zoom = (static_cast<double>(m_lZoomLevel.load(std::memory_order_relaxed)) + 1000.0) / 1000.0;
    s.steps = DizzySamplingSteps(w, h, s.t, s.zoom);
    s.t += s.speed;
    if (s.t > kPhaseLimit) s.t = 0.0;
}

namespace {
// What the rows of one frame share: the history, and where the w x h region
// lies in it (packed rows of `width` pixels, its first pixel at `base`).
struct RowSetup {
    const BYTE* history;
    size_t base;
    int64_t width;
    LONG w, h;
    DizzySteps steps;
};

// Byte offset in the history of the sample under accumulators (x, y): the
// region position clamped to its first and last pixel, a column beyond a
// side edge running into the neighbouring row.
inline size_t SampleOffset(const RowSetup& r, uint32_t x, uint32_t y)
{
    const int64_t col = static_cast<int32_t>(x) >> 16;
    const int64_t row = static_cast<int32_t>(y) >> 16;
    const int64_t index = std::clamp<int64_t>(col + row * r.w, 0, int64_t{r.w} * r.h - 1);
    // Rows of the whole frame follow each other in the history.
    if (r.width == r.w) return r.base + static_cast<size_t>(index) * 3;
    if (col >= 0 && col < r.w && row >= 0 && row < r.h) return r.base + static_cast<size_t>(row * r.width + col) * 3;
    const int64_t inRow = index / r.w;
    return r.base + static_cast<size_t>(inRow * r.width + (index - inRow * r.w)) * 3;
}

// Pixels [i, w) of region row j: read from `in`, written to `out` (the
// frame) and `work` (the next history). Pixels are read and written four
// bytes at a time (the history has spare bytes after it), but for the last
// one of the row, whose fourth byte belongs to what follows the row.
void RenderRow(const RowSetup& r, Walker p, LONG i, const BYTE* in, BYTE* out, BYTE* work)
{
    auto advance = [&] {
        p.x += static_cast<uint32_t>(r.steps.colX);
        p.y += static_cast<uint32_t>(r.steps.colY);
    };
    for (; i < r.w - 1; ++i, advance()) {
        const uint32_t v = Blend(Load4(r.history + SampleOffset(r, p.x, p.y)), Load4(in + i * 3));
        std::memcpy(out + i * 3, &v, 4);
        std::memcpy(work + i * 3, &v, 4);
    }
    if (i < r.w) {
        const uint32_t v = Blend(Load4(r.history + SampleOffset(r, p.x, p.y)), Load3(in + i * 3));
        Store3(out + i * 3, v);
        Store3(work + i * 3, v);
    }
}

// The start of region row j's walk: the first row's origin moved j times.
Walker RowOrigin(const DizzySteps& st, LONG j)
{
    const uint32_t k = static_cast<uint32_t>(j);
    return {static_cast<uint32_t>(st.rowX) - k * static_cast<uint32_t>(st.colY),
            static_cast<uint32_t>(st.rowY) + k * static_cast<uint32_t>(st.colX)};
}

#if defined(__x86_64__)
// Eight pixels at a time: the samples gathered four bytes each, the same
// packed blend per pixel. Samples off the region take the scalar offset.
__attribute__((target("avx2"))) void RenderRowAvx2(const RowSetup& r, Walker p, const BYTE* in, BYTE* out,
                                                   BYTE* work)
{
    LONG i = 0;
    if (r.w >= 10) {
        const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i colX = _mm256_set1_epi32(r.steps.colX), colY = _mm256_set1_epi32(r.steps.colY);
        __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p.x)), _mm256_mullo_epi32(step, colX));
        __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p.y)), _mm256_mullo_epi32(step, colY));
        const __m256i colX8 = _mm256_slli_epi32(colX, 3), colY8 = _mm256_slli_epi32(colY, 3);
        const __m256i w = _mm256_set1_epi32(r.w), h = _mm256_set1_epi32(r.h);
        const __m256i width = _mm256_set1_epi32(static_cast<int>(r.width));
        const __m256i base = _mm256_set1_epi32(static_cast<int>(r.base));
        const __m256i mask = _mm256_set1_epi32(0xFCFCFF);
        const __m256i unpack = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2,
                                                -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
        const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128, 0, 1, 2,
                                              4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
        const __m256i minus1 = _mm256_set1_epi32(-1);
        for (; i + 10 <= r.w; i += 8) {
            const __m256i col = _mm256_srai_epi32(xs, 16), row = _mm256_srai_epi32(ys, 16);
            // Inside: col in [0, w) and row in [0, h).
            const __m256i inside = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(col, minus1), _mm256_cmpgt_epi32(w, col)),
                _mm256_and_si256(_mm256_cmpgt_epi32(row, minus1), _mm256_cmpgt_epi32(h, row)));
            __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(row, width), col);
            at = _mm256_add_epi32(base, _mm256_add_epi32(at, _mm256_add_epi32(at, at)));
            if (_mm256_movemask_epi8(inside) != -1) {
                alignas(32) uint32_t x8[8], y8[8];
                alignas(32) int32_t at8[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(x8), xs);
                _mm256_store_si256(reinterpret_cast<__m256i*>(y8), ys);
                for (int k = 0; k < 8; ++k) at8[k] = static_cast<int32_t>(SampleOffset(r, x8[k], y8[k]));
                at = _mm256_load_si256(reinterpret_cast<const __m256i*>(at8));
            }
            const __m256i hist = _mm256_and_si256(
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(r.history), at, 1), mask);
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 3));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 3 + 12));
            const __m256i cur = _mm256_and_si256(
                _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), unpack), mask);
            const __m256i blend =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(hist, _mm256_add_epi32(hist, hist)), cur), 2);
            const __m256i bytes = _mm256_shuffle_epi8(blend, pack);
            // The second store of each pair rewrites the first one's four spare bytes.
            for (BYTE* to : {out + i * 3, work + i * 3}) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(bytes));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm256_extracti128_si256(bytes, 1));
            }
            xs = _mm256_add_epi32(xs, colX8);
            ys = _mm256_add_epi32(ys, colY8);
        }
        p.x += static_cast<uint32_t>(i) * static_cast<uint32_t>(r.steps.colX);
        p.y += static_cast<uint32_t>(i) * static_cast<uint32_t>(r.steps.colY);
        _mm256_zeroupper();  // the plain code after it would slow down otherwise
    }
    RenderRow(r, p, i, in, out, work);
}
#endif

using RowFn = void (*)(const RowSetup&, Walker, const BYTE*, BYTE*, BYTE*);

void RenderRowPlain(const RowSetup& r, Walker p, const BYTE* in, BYTE* out, BYTE* work)
{
    RenderRow(r, p, 0, in, out, work);
}

RowFn RowRoutine(size_t historyBytes)
{
#if defined(__x86_64__)
    // Gathers take 32-bit offsets.
    if (ActiveIsa() == Isa::Avx2 && historyBytes + kSpareBytes <= static_cast<size_t>(INT32_MAX)) return RenderRowAvx2;
#endif
    (void)historyBytes;
    return RenderRowPlain;
}
}  // namespace

void CQDizzyFilter::ProcessFrame(const FrameBuffers& f)
{
    State* s = StateFor(f);
    if (!s) return;
    BeginFrame(f.width, f.height);
    const RowSetup r{s->history, 0, f.width, f.width, f.height, s->steps};
    const RowFn row = RowRoutine(static_cast<size_t>(f.width) * static_cast<size_t>(f.height) * 3);
    const size_t rowBytes = static_cast<size_t>(f.width) * 3;
    ParallelFor(f.height, RowsPerBand(f.width), [&](int64_t j0, int64_t j1) {
        for (LONG j = static_cast<LONG>(j0); j < j1; ++j)
            row(r, RowOrigin(r.steps, j), f.SrcRow(j), f.DstRow(j), s->work + static_cast<size_t>(j) * rowBytes);
    });
    std::swap(s->history, s->work);
}

void CQDizzyFilter::ProcessArea(const FrameBuffers& f, const EffectArea& a)
{
    State* s = StateFor(f);
    if (!s) return;
    BeginFrame(a.Width(), a.Height());
    const size_t width = static_cast<size_t>(f.width);
    // Packed offset of the area's first pixel in history and work frames.
    const size_t base = (static_cast<size_t>(a.originRow) * width + static_cast<size_t>(a.left)) * 3;
    const RowSetup r{s->history, base, f.width, a.Width(), a.Height(), s->steps};
    const RowFn row = RowRoutine(width * static_cast<size_t>(f.height) * 3);
    const ptrdiff_t left = ptrdiff_t{a.left} * 3;
    ForAreaBands(f, a, Surroundings::Copy, [&](LONG k0, LONG k1) {
        for (LONG k = k0; k < k1; ++k)
            row(r, RowOrigin(r.steps, k), f.SrcRow(a.originRow + k) + left, f.DstRow(a.originRow + k) + left,
                s->work + base + static_cast<size_t>(k) * width * 3);
    });
    std::swap(s->history, s->work);
}
