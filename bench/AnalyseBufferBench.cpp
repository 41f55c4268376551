// AnalyseBuffer on the largest and the smallest capture buffer, each beside memcpy of the
// same bytes, so the figures compare with what merely touching the buffer costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "capture/AnalyseBuffer.h"

namespace {

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, align * rate, align, bits, 0};
}

// Half a second of noise: the buffer size the recorder uses for the format.
std::vector<BYTE> Noise(const WAVEFORMATEX& wfx) {
    std::vector<BYTE> buffer(wfx.nAvgBytesPerSec * 500 / 1000);
    std::mt19937 random(1);
    for (BYTE& b : buffer) b = static_cast<BYTE>(random());
    return buffer;
}

using Analyser = BufferLevels (*)(const BYTE*, DWORD, const WAVEFORMATEX&);

// AnalyseBuffer is what the recorder runs (the AVX2 version where the CPU has it); the
// baseline and scalar forms show what a CPU without AVX2, and the reference, would do.
void Analyse(benchmark::State& state, WAVEFORMATEX wfx, Analyser analyse) {
    const std::vector<BYTE> buffer = Noise(wfx);
    const auto bytes = static_cast<DWORD>(buffer.size());
    for (auto _ : state) {
        BufferLevels levels = analyse(buffer.data(), bytes, wfx);
        benchmark::DoNotOptimize(levels);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void Copy(benchmark::State& state, WAVEFORMATEX wfx) {
    const std::vector<BYTE> buffer = Noise(wfx);
    std::vector<BYTE> target(buffer.size());
    for (auto _ : state) {
        std::memcpy(target.data(), buffer.data(), buffer.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

const WAVEFORMATEX kStereo16 = Pcm(2, 44100, 16);  // 88200-byte buffers
const WAVEFORMATEX kMono8 = Pcm(1, 8000, 8);       // 4000-byte buffers

}  // namespace

BENCHMARK_CAPTURE(Analyse, stereo16_88200, kStereo16, AnalyseBuffer);
BENCHMARK_CAPTURE(Analyse, stereo16_88200_baseline, kStereo16, AnalyseBufferBaseline);
BENCHMARK_CAPTURE(Analyse, stereo16_88200_scalar, kStereo16, AnalyseBufferScalar);
BENCHMARK_CAPTURE(Copy, stereo16_88200, kStereo16);
BENCHMARK_CAPTURE(Analyse, mono8_4000, kMono8, AnalyseBuffer);
BENCHMARK_CAPTURE(Analyse, mono8_4000_baseline, kMono8, AnalyseBufferBaseline);
BENCHMARK_CAPTURE(Analyse, mono8_4000_scalar, kMono8, AnalyseBufferScalar);
BENCHMARK_CAPTURE(Copy, mono8_4000, kMono8);

BENCHMARK_MAIN();
