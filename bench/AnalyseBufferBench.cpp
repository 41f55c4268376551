// SPDX-License-Identifier: GPL-3.0-or-later
// AnalyseBuffer on the largest and the smallest capture buffer, each beside memcpy of the
// same bytes, so the figures compare with what merely touching the buffer costs. Every
// form this CPU runs is measured on its own, and the reference a sample at a time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* name;
        WAVEFORMATEX wfx;
    } formats[] = {
        {"stereo16_88200", Pcm(2, 44100, 16)},  // the largest buffer
        {"mono8_4000", Pcm(1, 8000, 8)},        // the smallest
    };
    for (const auto& f : formats) {
        // Unsuffixed: what the recorder runs on this CPU.
        benchmark::RegisterBenchmark(("Analyse/" + std::string(f.name)).c_str(), Analyse, f.wfx,
                                     AnalyseBuffer);
        for (const AnalyseForm& form : AnalyseForms()) {
            if (!form.runsHere) continue;
            benchmark::RegisterBenchmark(
                ("Analyse/" + std::string(f.name) + "_" + form.name).c_str(), Analyse, f.wfx,
                form.analyse);
        }
        benchmark::RegisterBenchmark(("Analyse/" + std::string(f.name) + "_scalar").c_str(),
                                     Analyse, f.wfx, AnalyseBufferScalar);
        benchmark::RegisterBenchmark(("Copy/" + std::string(f.name)).c_str(), Copy, f.wfx);
    }
    benchmark::AddCustomContext("analyse_form", AnalyseBufferFormName());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
