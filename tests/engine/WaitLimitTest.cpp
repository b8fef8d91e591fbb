// A run with a time limit (the sanitizer runs) ends its tests' waits early
// enough that the test that waits reports and the process ends on its own.
#include "support/MessageLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <string>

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
        // Each wait below meets the case's limit afresh.
        auto setLimit = [&c]
        {
            TestEnvironment::setVariable("ORVEX_TEST_DEADLINE_MS",
                                         c.limitInMs == 0
                                             ? juce::String()
                                             : juce::String(juce::Time::currentTimeMillis() + c.limitInMs));
        };
        setLimit();
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE(MessageLoop::runUntil([] { return false; }, c.wantedMs));
        const auto waited = (int)(juce::Time::getMillisecondCounter() - start);
        EXPECT_GE(waited, c.allowedMs - 50);
        // However slow the machine, not the whole wait.
        EXPECT_LT(waited, c.allowedMs + 15000);

        // A wait that is to show that nothing happens checks nothing when cut
        // short, nor does a check after messages that were not all delivered:
        // the test fails, saying why.
        struct Wait
        {
            const char* name;
            std::function<void()> wait;
            bool cut;
            const char* says;
        };
        const Wait waits[] = {
            {"run for", [&c] { MessageLoop::runFor(c.wantedMs); }, c.allowedMs < c.wantedMs,
             "meant to show that nothing happens was cut"},
            {"deliver posted", [&c] { MessageLoop::deliverPosted(c.wantedMs); }, c.allowedMs == 0,
             "were not all delivered"},
        };

        for (const auto& w : waits)
        {
            SCOPED_TRACE(w.name);
            testing::TestPartResultArray failures;
            setLimit();
            {
                const testing::ScopedFakeTestPartResultReporter catcher(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                w.wait();
            }
            std::string said;
            for (int i = 0; i < failures.size(); ++i)
                said += failures.GetTestPartResult(i).message() + std::string("\n");
            ASSERT_EQ(failures.size(), w.cut ? 1 : 0) << said;
            if (w.cut)
            {
                EXPECT_NE(said.find(w.says), std::string::npos) << said;
            }
        }
    }
}
} // namespace
