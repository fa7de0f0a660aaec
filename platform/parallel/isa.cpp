/*
 * Chooses the instruction set per call: a forced value wins, otherwise a default worked out once
 * from the processor and the environment, so later changes to KALEIDOS_ISA go unnoticed.
 */
#include "platform/parallel/isa.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// The choice without ForceIsa: KALEIDOS_ISA where it names a supported set,
// else the best one there is.
Isa DefaultIsa()
{
    static const Isa isa = [] {
        const Isa best = HasAvx2() ? Isa::Avx2 : Isa::Scalar;
        const char* text = std::getenv("KALEIDOS_ISA");
        if (!text || !*text) return best;
        if (std::strcmp(text, "scalar") == 0) return Isa::Scalar;
        // Asking for "avx2" on a processor without it falls through to the message and yields
        // Scalar.
        if (std::strcmp(text, "avx2") == 0 && HasAvx2()) return Isa::Avx2;
        std::fprintf(stderr, "kaleidos: KALEIDOS_ISA=\"%s\" is not \"scalar\" or a supported \"avx2\"; using %s\n", text,
                     IsaName(best));
        return best;
    }();
    return isa;
}

constexpr int kNoForce = -1;
// Holds an Isa value or kNoForce; -1 matches no enumerator, as those are 0 and 1.
std::atomic<int> g_forced{kNoForce};

}  // namespace

bool IsaSupported(Isa isa) { return isa == Isa::Scalar || (isa == Isa::Avx2 && HasAvx2()); }

Isa ActiveIsa()
{
    // Loaded once, so a ResetIsa between test and cast can't turn -1 into an Isa.
    const int forced = g_forced.load(std::memory_order_relaxed);
    return forced == kNoForce ? DefaultIsa() : static_cast<Isa>(forced);
}

bool ForceIsa(Isa isa)
{
    // ActiveIsa returns the forced value unchecked, so unsupported sets must be refused here.
    if (!IsaSupported(isa)) return false;
    g_forced.store(static_cast<int>(isa), std::memory_order_relaxed);
    return true;
}

void ResetIsa() { g_forced.store(kNoForce, std::memory_order_relaxed); }

const char* IsaName(Isa isa) { return isa == Isa::Avx2 ? "avx2" : "scalar"; }
