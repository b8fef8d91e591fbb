// Judging an address that leaves the site, as every off-site request of the
// web view and every redirect of a catalog request is judged: an address of
// nested escapes ("%252525...", each decoding takes one level off) against a
// plain one of the same length. Both must cost their length, not its square.
#include "siterule/SignInGuard.h"

#include "BenchSmoke.h"

#include <benchmark/benchmark.h>

namespace
{
std::string addressOf(bool nested, size_t length)
{
    std::string address = "http://other.example/x?next=";

    if (nested)
    {
        address += "%";

        while (address.size() < length)
            address += "25";
    }

    address.resize(length, 'a');
    return address;
}

void BM_JudgeOffSiteAddress(benchmark::State& state)
{
    const bool nested = state.range(0) != 0;
    const auto address = addressOf(nested, (size_t)state.range(1));
    SignInGuard guard;
    guard.setSite("http://site.example/home", {}, {"anna@example.com", "5d41402abc4b2a76b9719d911017c592"});

    for (auto _ : state)
        benchmark::DoNotOptimize(guard.decide(address.c_str(), "http://site.example/home"));

    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)address.size());
    state.SetComplexityN(state.range(1));
}
} // namespace

BENCHMARK(BM_JudgeOffSiteAddress)
    ->ArgNames({"nested", "bytes"})
    ->ArgsProduct(
        {{0, 1}, {benchSize(32 << 10, 1 << 10), benchSize(64 << 10, 2 << 10), benchSize(128 << 10, 4 << 10)}})
    ->Unit(benchmark::kMicrosecond);
