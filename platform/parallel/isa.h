// Which instruction set the pixel routines run on. One binary runs on any
// x86-64: routines come in a plain form and, where it pays, an AVX2 form
// that gives the same bytes; the faster one the processor has is used.
#pragma once

enum class Isa {
    Scalar,
    Avx2,
};

// Whether this processor runs the set.
bool IsaSupported(Isa isa);
// The set routines use now: the best supported one, or what KALEIDOS_ISA
// ("scalar" or "avx2") or ForceIsa asked for, where supported.
Isa ActiveIsa();
// Makes routines use `isa` from now on; false (and no change) when the
// processor lacks it. Tests and benchmarks compare the forms with it.
bool ForceIsa(Isa isa);
// Back to the choice without ForceIsa.
void ResetIsa();
const char* IsaName(Isa isa);
