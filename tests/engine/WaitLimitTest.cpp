// A run with a time limit (the sanitizer runs) ends its tests' waits early
// enough that the test that waits reports and the process ends on its own.
#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
TEST(WaitLimit, AWaitEndsBeforeTheProcessTimeLimit)
{
    struct Restore
    {
        ~Restore() { TestEnvironment::setVariable("ORVEX_TEST_DEADLINE_MS", saved); }
        juce::String saved = juce::SystemStats::getEnvironmentVariable("ORVEX_TEST_DEADLINE_MS", {});
    } restore;

    struct Case
    {
        const char* name;
        juce::int64 limitInMs; // from now; 0: no limit
        int wantedMs;
        int allowedMs;
    };
    // The limit keeps 20 s for the tests that follow and the process's end.
    const Case cases[] = {
        {"no limit", 0, 300, 300},
        {"a limit far off", 600000, 300, 300},
        {"a limit near", 20800, 60000, 800},
        {"a limit passed", -5000, 60000, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestEnvironment::setVariable(
            "ORVEX_TEST_DEADLINE_MS",
            c.limitInMs == 0 ? juce::String() : juce::String(juce::Time::currentTimeMillis() + c.limitInMs));
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE(MessageLoop::runUntil([] { return false; }, c.wantedMs));
        const auto waited = (int)(juce::Time::getMillisecondCounter() - start);
        EXPECT_GE(waited, c.allowedMs - 50);
        // However slow the machine, not the whole wait.
        EXPECT_LT(waited, c.allowedMs + 15000);

        // A wait that is to show that nothing happens checks nothing when cut
        // short: its test fails, saying why.
        testing::TestPartResultArray failures;
        {
            const testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            MessageLoop::runFor(c.wantedMs);
        }
        const auto cut = c.allowedMs < c.wantedMs;
        ASSERT_EQ(failures.size(), cut ? 1 : 0) << "a wait cut short passed";
        if (cut)
        {
            EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
            const std::string message = failures.GetTestPartResult(0).message();
            EXPECT_NE(message.find("meant to show that nothing happens was cut"), std::string::npos)
                << message;
        }
    }
}
} // namespace
