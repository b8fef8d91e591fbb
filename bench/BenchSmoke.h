#pragma once

#include <cstdlib>

// With ORVEX_BENCH_SMOKE set (not "0") the benchmarks run once each on small
// data: the test command does so to see that every one still builds, runs and
// ends. Their figures then mean nothing.
inline bool isBenchSmokeRun()
{
    const char* value = std::getenv("ORVEX_BENCH_SMOKE");
    return value != nullptr && *value != '\0' && *value != '0';
}

// The full size of a benchmark's data, or the small one of a smoke run.
inline int benchSize(int full, int smoke)
{
    return isBenchSmokeRun() ? smoke : full;
}
