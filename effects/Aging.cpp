#include "effects/Aging.h"
#include "effects/Bands.h"
#include "effects/EffectSupport.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/parallel/isa.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
// Pixels of the processed region per density unit.
constexpr int64_t kPixelsPerDensityUnit = 30720;
constexpr uint32_t kPitGray = 0xC0C0C0;
constexpr uint32_t kDustGray = 0x101010;

LONG LoadField(const std::atomic<LONG>& field) { return field.load(std::memory_order_relaxed); }
void Store(std::atomic<LONG>& field, LONG value) { field.store(value, std::memory_order_relaxed); }

bool IsMovieColorMode(LONG value)
{
    return kaleidos_desc::IsValueOf(kaleidos_desc::aging::kParams[kaleidos_desc::aging::MovieColors], value);
}

// A colour as stored (red in the low byte) onto a pixel (blue first).
void Paint(BYTE* px, uint32_t color)
{
    px[0] = static_cast<BYTE>(color >> 16);
    px[1] = static_cast<BYTE>(color >> 8);
    px[2] = static_cast<BYTE>(color);
}
}  // namespace

// One frame's view of the parameters.
struct CQAgingFilter::Params {
    LONG enableMovieColors, enableScratches, enablePits, enableDust;
    LONG randomDust, randomDustDensity, alwaysAddDust;
    LONG randomPits, randomPitsDensity, alwaysAddPits;
    LONG movieColors, maximumScratches, scratchHeight;
    LONG dustDensity, dustColorType, pitsDensity, pitsColorType;
    LONG dustColor, pitsColor;
};

// The pixels the passes work on: w x h pixels from the origin, rows `stride`
// bytes apart in both buffers.
struct CQAgingFilter::Region {
    const BYTE* src;
    BYTE* dst;
    ptrdiff_t stride;
    LONG w, h;
    LONG scratchHeight;  // scaled to the region's height in area mode

    BYTE* Pixel(int64_t x, int64_t y) const { return dst + y * stride + x * 3; }
    bool Contains(int64_t x, int64_t y) const { return x >= 0 && x < w && y >= 0 && y < h; }
};

// ---- Properties -------------------------------------------------------------

HRESULT CQAgingFilter::get_MovieColors(MOVIE_COLORS* value)
{
    if (!value) return E_POINTER;
    *value = static_cast<MOVIE_COLORS>(LoadField(m_movieColors));
    return S_OK;
}

HRESULT CQAgingFilter::put_MovieColors(MOVIE_COLORS value)
{
    // Anything but a known mode is ignored.
    if (IsMovieColorMode(value)) Store(m_movieColors, value);
    return S_OK;
}

HRESULT CQAgingFilter::put_ScratchHeight(LONG value)
{
    // The lower bound wins over a frame height of 0 (no input connected).
    const kaleidos_desc::Range r = kaleidos_desc::RangeAt(kDesc.params[Row::ScratchHeight], FrameWidth(), FrameHeight());
    Store(m_scratchHeight, std::max(r.minimum, std::min(value, r.maximum)));
    return S_OK;
}

HRESULT CQAgingFilter::put_DustColor(LONG value)
{
    Store(m_dustColor, value);
    return S_OK;
}

HRESULT CQAgingFilter::put_PitsColor(LONG value)
{
    Store(m_pitsColor, value);
    return S_OK;
}

HRESULT CQAgingFilter::get_DustColorType(NOISE_COLORS* value)
{
    if (!value) return E_POINTER;
    *value = static_cast<NOISE_COLORS>(LoadField(m_dustColorType));
    return S_OK;
}

HRESULT CQAgingFilter::get_PitsColorType(NOISE_COLORS* value)
{
    if (!value) return E_POINTER;
    *value = static_cast<NOISE_COLORS>(LoadField(m_pitsColorType));
    return S_OK;
}

namespace {
// Random and custom are kept; anything else means the original colour, which
// also restores the default colour value.
void PutNoiseColorType(std::atomic<LONG>& type, std::atomic<LONG>& color, LONG value, LONG originalColor)
{
    if (value == NOISE_RANDOM || value == NOISE_CUSTOM) {
        Store(type, value);
    } else {
        Store(type, NOISE_ORIGINAL);
        Store(color, originalColor);
    }
}
}  // namespace

HRESULT CQAgingFilter::put_DustColorType(NOISE_COLORS value)
{
    PutNoiseColorType(m_dustColorType, m_dustColor, value, kDefaultDustColor);
    return S_OK;
}

HRESULT CQAgingFilter::put_PitsColorType(NOISE_COLORS value)
{
    PutNoiseColorType(m_pitsColorType, m_pitsColor, value, kDefaultPitsColor);
    return S_OK;
}

// ---- Settings ---------------------------------------------------------------

void CQAgingFilter::AfterLoad(bool complete)
{
    // A stored colour mode the put would not take reads as the default.
    if (complete && !IsMovieColorMode(LoadField(m_movieColors))) Store(m_movieColors, Default(Row::MovieColors));
}

// ---- Connection and streaming -------------------------------------------------

void CQAgingFilter::ClampToFrame(LONG, LONG height)
{
    if (LoadField(m_scratchHeight) > height) Store(m_scratchHeight, height);
}

HRESULT CQAgingFilter::StartStreaming()
{
    const LONG width = FrameWidth();
    const LONG height = FrameHeight();
    const LONG rows = height < 0 ? (height == INT32_MIN ? INT32_MAX : -height) : height;
    int64_t w = width;
    int64_t h = rows;
    if (LoadField(Common().effectAreaEnabled)) {
        // The area as a frame will see it: its intersection with the frame.
        const CommonParams& c = Common();
        const LONG left = std::clamp(LoadField(c.left), 0, std::max<LONG>(width, 0));
        const LONG top = std::clamp(LoadField(c.top), 0, rows);
        w = std::clamp(LoadField(c.right), left, std::max<LONG>(width, left)) - left;
        h = std::clamp(LoadField(c.bottom), top, rows) - top;
    }
    m_densityUnit = static_cast<LONG>(std::max<int64_t>(1, std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0) /
                                                              kPixelsPerDensityUnit));
    m_dustBurst = 0;
    m_pitBurst = 0;
    std::fill(std::begin(m_columnSteps), std::end(m_columnSteps), 0);
    std::fill(std::begin(m_rowSteps), std::end(m_rowSteps), 0);
    m_streaming = true;
    return CQEFXCommon::StartStreaming();
}

HRESULT CQAgingFilter::StopStreaming()
{
    // Scratches stay alive for the next stream; the rest is prepared anew.
    m_streaming = false;
    return CQEFXCommon::StopStreaming();
}

// ---- Frames -----------------------------------------------------------------

CQAgingFilter::Params CQAgingFilter::Snapshot() const
{
    return Params{LoadField(m_enableMovieColors), LoadField(m_enableScratches), LoadField(m_enablePits),   LoadField(m_enableDust),
                  LoadField(m_randomDust),        LoadField(m_randomDustDensity), LoadField(m_alwaysAddDust), LoadField(m_randomPits),
                  LoadField(m_randomPitsDensity), LoadField(m_alwaysAddPits),   LoadField(m_movieColors),  LoadField(m_maximumScratches),
                  LoadField(m_scratchHeight),     LoadField(m_dustDensity),     LoadField(m_dustColorType), LoadField(m_pitsDensity),
                  LoadField(m_pitsColorType),     LoadField(m_dustColor),       LoadField(m_pitsColor)};
}

void CQAgingFilter::ProcessFrame(const FrameBuffers& f)
{
    if (!m_streaming) {  // no per-stream state: pass the frame through
        CopyFrame(f);
        return;
    }
    const Params p = Snapshot();
    RunPasses(f, nullptr, Region{f.src, f.dst, f.stride, f.width, f.height, p.scratchHeight}, p);
}

void CQAgingFilter::ProcessArea(const FrameBuffers& f, const EffectArea& a)
{
    if (!m_streaming) {
        CopyFrame(f);
        return;
    }
    const Params p = Snapshot();
    const LONG h = a.Height();
    // Scratches keep their share of the frame height.
    const LONG scratchHeight =
        f.height > 0 ? static_cast<LONG>(int64_t{p.scratchHeight} * h / f.height) : p.scratchHeight;
    RunPasses(f, &a,
              Region{f.SrcRow(a.originRow) + a.left * 3, f.DstRow(a.originRow) + a.left * 3, f.stride, a.Width(), h,
                     scratchHeight},
              p);
}

void CQAgingFilter::RunPasses(const FrameBuffers& frame, const EffectArea* area, const Region& region,
                              const Params& p)
{
    // The movie colours write every pixel of the region from the input, so
    // only what lies around it is copied; without them the passes below
    // work on a copy of the input.
    if (p.enableMovieColors)
        MovieColors(frame, area, region, p);
    else
        CopyFrame(frame);
    // The other passes take remainders by the region's width and height.
    if (region.w <= 0 || region.h <= 0) return;
    if (p.enableScratches) Scratches(region, p);
    if (p.enablePits && region.w > 1 && region.h > 1) Pits(region, p);
    if (p.enableDust) Dust(region, p);
}

namespace {
// ---- Movie colours ------------------------------------------------------------
//
// One draw per pixel in region order, so a row starts at the draw its first
// pixel index gives: bands jump the generator there by its closed form and
// the frame's result is the same however the rows are split.

// n / 100 as a multiply and shift, for every sum of weighted channels.
constexpr bool DividesByHundred()
{
    for (uint32_t n = 0; n <= 255u * 100u; ++n)
        if ((n * 5243u) >> 19 != n / 100u) return false;
    return true;
}
static_assert(DividesByHundred());

// The tone of a pixel by colour mode, packed as t0 | t1 << 8 | t2 << 16.
template <LONG Mode>
inline uint32_t Tone(const BYTE* s)
{
    if constexpr (Mode == COLOR_CH1) return s[0] * 0x010101u;
    if constexpr (Mode == COLOR_CH2) return s[1] * 0x010101u;
    if constexpr (Mode == COLOR_CH3) return s[2] * 0x010101u;
    if constexpr (Mode == COLOR_LUMINANCE) return ((s[2] * 28u + s[1] * 61u + s[0] * 11u) / 100u) * 0x010101u;
    return s[0] | (s[1] << 8) | (uint32_t{s[2]} << 16);
}

// Each byte: t - t / 4 + 24, plus 16 when its flicker bit of r is set.
inline uint32_t Aged(uint32_t t, uint32_t r) { return t + 0x181818u + ((r >> 8) & 0x101010u) - ((t >> 2) & 0x3F3F3Fu); }

inline void Put3(BYTE* d, uint32_t v)
{
    d[0] = static_cast<BYTE>(v);
    d[1] = static_cast<BYTE>(v >> 8);
    d[2] = static_cast<BYTE>(v >> 16);
}

// A row of w pixels from generator state `state`; returns the state after
// its w draws. Four pixels go at once on four strands of the sequence, so
// the draws do not wait on each other.
template <LONG Mode>
uint32_t MovieRow(const BYTE* s, BYTE* d, LONG w, uint32_t state)
{
    constexpr CQRandom::Step kOne = CQRandom::Draws(1), kFour = CQRandom::Draws(4);
    LONG x = 0;
    if (w >= 4) {
        uint32_t r0 = kOne(state), r1 = kOne(r0), r2 = kOne(r1), r3 = kOne(r2);
        for (;; x += 4, s += 12, d += 12) {
            Put3(d, Aged(Tone<Mode>(s), r0));
            Put3(d + 3, Aged(Tone<Mode>(s + 3), r1));
            Put3(d + 6, Aged(Tone<Mode>(s + 6), r2));
            Put3(d + 9, Aged(Tone<Mode>(s + 9), r3));
            state = r3;
            if (x + 8 > w) break;
            r0 = kFour(r0), r1 = kFour(r1), r2 = kFour(r2), r3 = kFour(r3);
        }
        x += 4, s += 12, d += 12;
    }
    for (; x < w; ++x, s += 3, d += 3) {
        state = kOne(state);
        Put3(d, Aged(Tone<Mode>(s), state));
    }
    return state;
}

#if defined(__x86_64__)
#define KALEIDOS_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Byte k of every 32-bit lane into its three low bytes.
KALEIDOS_AVX2 __m256i SpreadByte(__m256i px, char k)
{
    const char n = -128;
    const char a = k, b = static_cast<char>(k + 4), c = static_cast<char>(k + 8), e = static_cast<char>(k + 12);
    return _mm256_shuffle_epi8(px, _mm256_setr_epi8(a, a, a, n, b, b, b, n, c, c, c, n, e, e, e, n, a, a, a, n, b, b, b,
                                                    n, c, c, c, n, e, e, e, n));
}

template <LONG Mode>
KALEIDOS_AVX2 __m256i ToneAvx2(__m256i px)
{
    // px: eight pixels, one a 32-bit lane holding b0 | b1 << 8 | b2 << 16.
    if constexpr (Mode == COLOR_CH1) return SpreadByte(px, 0);
    if constexpr (Mode == COLOR_CH2) return SpreadByte(px, 1);
    if constexpr (Mode == COLOR_CH3) return SpreadByte(px, 2);
    if constexpr (Mode == COLOR_LUMINANCE) {
        // b0 x 11 + b1 x 61 and b2 x 28 in 16 bits, their sum in 32.
        const __m256i pairs = _mm256_maddubs_epi16(px, _mm256_set1_epi32(0x001C3D0B));
        const __m256i n = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
        const __m256i q = _mm256_srli_epi32(_mm256_mullo_epi32(n, _mm256_set1_epi32(5243)), 19);
        return _mm256_mullo_epi32(q, _mm256_set1_epi32(0x010101));
    }
    return px;
}

// Eight pixels at once on eight strands of the sequence, with the same
// 32-bit arithmetic per pixel as MovieRow; the row's last pixels go one by one.
template <LONG Mode>
__attribute__((target("avx2"))) uint32_t MovieRowAvx2(const BYTE* s, BYTE* d, LONG w, uint32_t state)
{
    LONG x = 0;
    if (w >= 10) {
        constexpr CQRandom::Step kOne = CQRandom::Draws(1), kEight = CQRandom::Draws(8);
        alignas(32) uint32_t first[8];
        for (uint32_t& r : first) r = state = kOne(state);
        __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
        const __m256i a8 = _mm256_set1_epi32(static_cast<int>(kEight.a));
        const __m256i c8 = _mm256_set1_epi32(static_cast<int>(kEight.c));
        const __m256i unpack = _mm256_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128, 0, 1, 2,
                                                -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
        const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128, 0, 1, 2,
                                              4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
        __m256i last = lanes;
        // Reads and writes reach 4 bytes past the eighth pixel: two more
        // pixels must follow in the row.
        for (; x + 10 <= w; x += 8, s += 24, d += 24) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
            const __m256i px = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), unpack);
            const __m256i t = ToneAvx2<Mode>(px);
            const __m256i flicker = _mm256_and_si256(_mm256_srli_epi32(lanes, 8), _mm256_set1_epi32(0x101010));
            const __m256i quarter = _mm256_and_si256(_mm256_srli_epi32(t, 2), _mm256_set1_epi32(0x3F3F3F));
            const __m256i out = _mm256_sub_epi32(
                _mm256_add_epi32(_mm256_add_epi32(t, _mm256_set1_epi32(0x181818)), flicker), quarter);
            const __m256i bytes = _mm256_shuffle_epi8(out, pack);
            // The second store rewrites the first one's four spare bytes.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 12), _mm256_extracti128_si256(bytes, 1));
            last = lanes;
            lanes = _mm256_add_epi32(_mm256_mullo_epi32(lanes, a8), c8);
        }
        state = static_cast<uint32_t>(_mm256_extract_epi32(last, 7));
        _mm256_zeroupper();  // the plain code after it would slow down otherwise
    }
    return MovieRow<Mode>(s, d, w - x, state);
}
#undef KALEIDOS_AVX2
#endif

using MovieRowFn = uint32_t (*)(const BYTE*, BYTE*, LONG, uint32_t);

template <LONG Mode>
MovieRowFn MovieRowFor(Isa isa)
{
#if defined(__x86_64__)
    if (isa == Isa::Avx2) return MovieRowAvx2<Mode>;
#endif
    return MovieRow<Mode>;
}

MovieRowFn MovieRowFor(LONG mode, Isa isa)
{
    switch (mode) {
    case COLOR_CH1: return MovieRowFor<COLOR_CH1>(isa);
    case COLOR_CH2: return MovieRowFor<COLOR_CH2>(isa);
    case COLOR_CH3: return MovieRowFor<COLOR_CH3>(isa);
    case COLOR_LUMINANCE: return MovieRowFor<COLOR_LUMINANCE>(isa);
    default: return MovieRowFor<COLOR_ALL>(isa);
    }
}
}  // namespace

void CQAgingFilter::MovieColors(const FrameBuffers& frame, const EffectArea* area, const Region& region,
                                const Params& p)
{
    const MovieRowFn row = MovieRowFor(p.movieColors, ActiveIsa());
    const uint32_t start = m_random.State();
    const LONG w = std::max<LONG>(region.w, 0);
    auto rows = [&](LONG k0, LONG k1) {
        uint32_t state = CQRandom::Draws(uint64_t{static_cast<uint32_t>(k0)} * static_cast<uint64_t>(w))(start);
        for (LONG k = k0; k < k1; ++k) state = row(region.src + k * region.stride, region.dst + k * region.stride, w, state);
    };
    if (area) {
        ForAreaBands(frame, *area, Surroundings::Copy, rows);
    } else {
        // The whole frame: the row padding comes along from the input.
        const size_t padding = static_cast<size_t>(frame.stride < 0 ? -frame.stride : frame.stride) - 3 * size_t(w);
        ParallelFor(region.h, RowsPerBand(w), [&](int64_t k0, int64_t k1) {
            rows(static_cast<LONG>(k0), static_cast<LONG>(k1));
            for (LONG k = static_cast<LONG>(k0); k < k1; ++k)
                std::memcpy(frame.DstRow(k) + 3 * w, frame.SrcRow(k) + 3 * w, padding);
        });
    }
    m_random.Skip(uint64_t{static_cast<uint32_t>(w)} * static_cast<uint64_t>(std::max<LONG>(region.h, 0)));
}

void CQAgingFilter::Scratches(const Region& region, const Params& p)
{
    const LONG slots = std::clamp<LONG>(p.maximumScratches, 0, kScratchSlots);
    const int64_t span = int64_t{region.w} * 256;
    const uint32_t h = static_cast<uint32_t>(region.h);
    uint32_t level = 0;  // carries from pixel to pixel and scratch to scratch
    for (LONG i = 0; i < slots; ++i) {
        Scratch& s = m_scratches[i];
        if (s.life == 0) {
            if (m_random.Draw() & 0xF0000000u) continue;
            s.life = static_cast<LONG>(m_random.Draw() >> 27) + 2;
            s.position = static_cast<int64_t>(m_random.Draw() % static_cast<uint64_t>(span));
            s.drift = static_cast<int32_t>(m_random.Draw()) >> 23;
            s.startOffset = h > 1 ? static_cast<LONG>(m_random.Draw() % (h - 1) + 1) : 1;
            continue;  // a new scratch shows from the next frame on
        }
        s.position += s.drift;
        if (s.position < 0 || s.position >= span) {
            s.life = 0;
            break;  // the pass ends with the first scratch to leave the picture
        }
        const int64_t offset = s.startOffset;
        s.startOffset = 0;
        --s.life;
        const int64_t length = s.life > 0 ? int64_t{region.scratchHeight} : int64_t{m_random.Draw() % h};
        const int64_t y = m_random.Draw() % h;
        const int64_t count = y - offset + length <= region.h ? length - offset : region.h - y;
        const int64_t column = s.position >> 8;
        for (int64_t k = 0; k < count; ++k) {
            BYTE* px = region.Pixel(column, y + k);
            level = (level & 0xFFFFFF00u) | px[2];
            const uint32_t c = (level & 0xFEFEFFu) + 0x202020u;
            const uint32_t e = c & 0x1010100u;
            level = (e - (e >> 8)) | c;
            px[0] = static_cast<BYTE>(level);
            px[1] = static_cast<BYTE>(level >> 8);
            px[2] = static_cast<BYTE>(level >> 16);
        }
    }
}

void CQAgingFilter::Pits(const Region& region, const Params& p)
{
    uint32_t color;
    switch (p.pitsColorType) {
    case NOISE_RANDOM: color = m_random.Draw() % 0xFFFFFFFFu; break;
    case NOISE_CUSTOM: color = static_cast<uint32_t>(p.pitsColor); break;
    default: color = static_cast<uint32_t>(kDefaultPitsColor); break;
    }
    const uint32_t u2 = 2 * static_cast<uint32_t>(m_densityUnit);
    const int64_t fixedCount = int64_t{std::clamp<LONG>(p.pitsDensity, 0, kMaxDensity)} * 10;
    auto burstTest = [this] {
        if ((m_random.Draw() & 0xF8000000u) == 0) m_pitBurst = static_cast<LONG>(m_random.Draw() >> 28) + 20;
    };
    int64_t n;
    if (p.randomPits) {
        n = m_random.Draw() % u2;
        if (m_pitBurst != 0) {
            n += u2;
            --m_pitBurst;
        } else {
            burstTest();
        }
        color = kPitGray;
    } else if (!p.alwaysAddPits) {
        if (m_pitBurst != 0) {
            n = u2 + m_random.Draw() % u2;
            --m_pitBurst;
        } else {
            n = p.randomPitsDensity ? int64_t{m_random.Draw() % u2} : fixedCount;
            burstTest();
        }
    } else {
        n = p.randomPitsDensity ? int64_t{u2 + m_random.Draw() % u2} : fixedCount;
    }
    const uint32_t w1 = static_cast<uint32_t>(region.w - 1);
    const uint32_t h1 = static_cast<uint32_t>(region.h - 1);
    for (int64_t i = 0; i < n; ++i) {
        int64_t x = m_random.Draw() % w1;
        int64_t y = m_random.Draw() % h1;
        const uint32_t length = m_random.Draw() >> 28;
        // Each step moves first, so a pit never paints where it starts.
        for (uint32_t j = 0; j < length; ++j) {
            x += int64_t{m_random.Draw() % 3} - 1;
            y += int64_t{m_random.Draw() % 3} - 1;
            if (!region.Contains(x, y)) break;
            Paint(region.Pixel(x, y), color);
        }
    }
}

void CQAgingFilter::Dust(const Region& region, const Params& p)
{
    uint32_t color;
    switch (p.dustColorType) {
    case NOISE_RANDOM: color = m_random.Draw() % 0xFFFFFFFFu; break;
    case NOISE_CUSTOM: color = static_cast<uint32_t>(p.dustColor); break;
    default: color = static_cast<uint32_t>(kDefaultDustColor); break;
    }
    const uint32_t unit = static_cast<uint32_t>(m_densityUnit);
    // A quiet frame may start a burst of up to 7 dusty frames.
    auto burstTest = [this](uint32_t r) {
        if ((r & 0xF0000000u) == 0) m_dustBurst = static_cast<LONG>(m_random.Draw() >> 29);
    };
    int64_t n;
    if (p.randomDust) {
        const uint32_t r = m_random.Draw();
        if (m_dustBurst == 0) {
            burstTest(r);
            return;
        }
        n = int64_t{r >> 27} + 4 * int64_t{unit};
        color = kDustGray;
        --m_dustBurst;
    } else {
        if (!p.alwaysAddDust && m_dustBurst == 0) {
            burstTest(m_random.Draw());
            return;
        }
        n = p.randomDustDensity ? int64_t{m_random.Draw() >> 27} + 4 * int64_t{unit}
                                : int64_t{std::clamp<LONG>(p.dustDensity, 0, kMaxDensity)} * 10;
        if (!p.alwaysAddDust) --m_dustBurst;
    }
    const uint32_t w = static_cast<uint32_t>(region.w);
    const uint32_t h = static_cast<uint32_t>(region.h);
    for (int64_t i = 0; i < n; ++i) {
        int64_t x = m_random.Draw() % w;
        int64_t y = m_random.Draw() % h;
        uint32_t d = m_random.Draw() >> 29;
        const uint32_t length = m_random.Draw() % unit + 5;
        for (uint32_t j = 0; j < length; ++j) {
            Paint(region.Pixel(x, y), color);
            y += m_rowSteps[d];
            x += m_columnSteps[d];
            if (!region.Contains(x, y)) break;
            d = (d - 1 + m_random.Draw() % 3) & 7;
        }
    }
}
