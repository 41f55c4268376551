// SPDX-License-Identifier: GPL-3.0-or-later
// The vector kernels behind AnalyseBuffer, one source each, so that each is compiled with
// the instruction set it needs and no other code is. Nothing here may be an inline
// function or carry default member initialisers: an inline body emitted from the AVX2
// source could be the copy the linker keeps for every caller, CPUs without AVX2 included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mm/MMSystem.h"

// Totals over a run of interleaved samples, kept apart by sample parity: in a stereo run
// the even samples are the left channel and the odd ones the right. Value-initialise it.
struct ParityTotals {
    std::uint32_t peak[2];
    std::uint64_t sum[2];
    std::size_t samples;  // how many leading samples the kernel took (whole vectors only)
};

// Each kernel measures the whole vectors at the start of p (samples counted, not bytes)
// and leaves the rest to the caller; its vector step is even, so parities carry on.
using Kernel = ParityTotals (*)(const BYTE* p, std::size_t samples);

ParityTotals Measure16Portable(const BYTE* p, std::size_t samples);
ParityTotals Measure8Portable(const BYTE* p, std::size_t samples);

#if defined(__x86_64__)
ParityTotals Measure16Sse2(const BYTE* p, std::size_t samples);
ParityTotals Measure8Sse2(const BYTE* p, std::size_t samples);
// Only on a CPU with AVX2.
ParityTotals Measure16Avx2(const BYTE* p, std::size_t samples);
ParityTotals Measure8Avx2(const BYTE* p, std::size_t samples);
#endif
