#include "support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>

// getHome() is with the test binaries' main, which makes the home.
namespace TestEnvironment
{
void setVariable(const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv(name);
    else
        ::setenv(name, value.toRawUTF8(), 1);
}

int limitWait(int ms)
{
    const char* deadline = std::getenv("ORVEX_TEST_DEADLINE_MS");
    if (deadline == nullptr || *deadline == 0)
        return ms;

    // Time kept after the last wait: the tests left fail at once, and the
    // process ends (the leak check included) before the limit.
    constexpr juce::int64 endingMs = 20000;
    const auto now = juce::Time::currentTimeMillis();
    const auto allowed =
        juce::jmax((juce::int64)0, juce::String(deadline).getLargeIntValue() - endingMs - now);
    return allowed >= ms ? ms : (int)allowed;
}

void reportCutWait(int wantedMs, int allowedMs)
{
    if (allowedMs >= wantedMs)
        return;

    std::printf("a wait of %.1f s ran out after %.1f s: the process's time limit is near\n",
                wantedMs / 1000.0, allowedMs / 1000.0);
    std::fflush(stdout);
}
} // namespace TestEnvironment
