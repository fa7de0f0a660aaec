// The process-wide pool of worker threads that frames are split across.
//
// One pool serves every filter of the process. It has as many threads as the
// process may run on cores, capped by SetMaxThreads (the hosts' setting) and
// by the KALEIDOS_THREADS environment variable. Splitting work never changes
// what it computes: callers hand over bands of independent items.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

// The threads a split may use now: min(cores, SetMaxThreads, KALEIDOS_THREADS),
// at least 1.
int MaxThreads();
// Caps the threads process-wide; 0 or less lifts the cap (back to the cores).
// Starts any workers the new limit needs.
void SetMaxThreads(int count);
// Starts the workers the current limit needs. Streaming start calls it, so
// the frame path itself never creates a thread.
void PrepareThreads();

// A KALEIDOS_THREADS value: a whole number of at least 1 (spaces around it
// allowed), or nothing when the text is not one.
std::optional<int> ParseThreadCount(std::string_view text);

// The core count the pool sizes itself to, as a test would have it: n > 0
// replaces the machine's figure, 0 restores it.
void OverrideCoreCount(int n);

// A borrowed callable over a band [first, last) of items; no allocation.
class BandBody {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, BandBody>>>
    BandBody(F& f) : m_object(&f), m_call([](void* o, int64_t a, int64_t b) { (*static_cast<F*>(o))(a, b); })
    {
    }
    void operator()(int64_t first, int64_t last) const { m_call(m_object, first, last); }

private:
    void* m_object;
    void (*m_call)(void*, int64_t, int64_t);
};

// Runs body(first, last) over consecutive bands that together cover
// [0, count) exactly once, on the calling thread and the pool's workers, and
// returns when all are done. A band holds at least `minBand` items (the last
// one may hold fewer); a call from inside a band runs inline.
void RunBands(int64_t count, int64_t minBand, const BandBody& body);

template <class F>
void ParallelFor(int64_t count, int64_t minBand, F&& body)
{
    RunBands(count, minBand, BandBody(body));
}

// Bands of rows holding about this many pixels at the least: large enough
// that handing one over costs far less than working it.
inline constexpr int64_t kPixelsPerBand = 16384;
inline int64_t RowsPerBand(int64_t width)
{
    return width >= kPixelsPerBand ? 1 : kPixelsPerBand / (width > 0 ? width : 1);
}
