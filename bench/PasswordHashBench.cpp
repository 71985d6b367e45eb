// The cost of checking a stored password: the old digest, the salted form at several costs (the
// stored default is ln=14), and many connections checking at once through the server's gate.
// Run by hand: build/bench/PasswordHashBench
#include <benchmark/benchmark.h>

#include <string>

#include "common/crypto/Credentials.h"
#include "common/crypto/StoredPassword.h"
#include "server/session/PasswordCheckGate.h"

namespace {

using quillbox::ScryptCost;

void OldDigest(benchmark::State& state) {
    const std::string stored = quillbox::HashPassword("correct horse");
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillbox::VerifyPassword(stored, "wrong horse"));
    }
}
BENCHMARK(OldDigest);

// Arg: log2 N, with r = 8 and p = 1. Memory of one check: 128 * r * N bytes.
void SaltedForm(benchmark::State& state) {
    const ScryptCost cost{static_cast<int>(state.range(0)), 8, 1};
    const std::string stored = quillbox::HashPasswordForStorage("correct horse", cost);
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillbox::VerifyPassword(stored, "wrong horse"));
    }
    state.counters["MiB"] = 128.0 * 8 * static_cast<double>(1 << cost.log2N) / (1 << 20);
}
BENCHMARK(SaltedForm)->DenseRange(13, 16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connection threads checking at once: the gate lets only a few run, so the memory stays at
// kConcurrentChecks * 16 MiB whatever the number of threads; items/s is what guessers get.
void GatedChecks(benchmark::State& state) {
    static quillbox::server::PasswordCheckGate gate;
    static const std::string stored = quillbox::HashPasswordForStorage("correct horse");
    for (auto _ : state) {
        benchmark::DoNotOptimize(gate.Verify(stored, "wrong horse"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GatedChecks)->ThreadRange(1, 16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
