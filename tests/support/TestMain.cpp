#include "platform/MovieComponent.h"
#include "support/ChildEntry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
juce::File& homeFolder()
{
    static juce::File home;
    return home;
}

void prepareHome()
{
    const char* outer = std::getenv("TMPDIR");
    std::string pattern =
        std::string(outer != nullptr && *outer != 0 ? outer : "/tmp") + "/orvex-test-home-XXXXXX";
    const char* made = ::mkdtemp(pattern.data());

    if (made == nullptr)
    {
        std::perror("mkdtemp");
        std::exit(2);
    }

    homeFolder() = juce::File(made);
    TestEnvironment::setVariable("HOME", homeFolder().getFullPathName());
    // The program's temporary folder too, so that what it keeps there (an
    // upgrade download) is this process's own and goes with its home.
    TestEnvironment::setVariable("TMPDIR", homeFolder().getChildFile("tmp").getFullPathName());
    homeFolder().getChildFile("tmp").createDirectory();
    TestEnvironment::setVariable("XDG_DATA_HOME", {});
    TestEnvironment::setVariable("XDG_CONFIG_HOME", {});
    TestEnvironment::setVariable("XDG_RUNTIME_DIR", homeFolder().getChildFile("run").getFullPathName());
    homeFolder().getChildFile("run").createDirectory();

    // Catalog dates are local times: pin the zone so results do not depend
    // on the machine.
    TestEnvironment::setVariable("TZ", "Europe/Rome");
    ::tzset();
}
} // namespace

namespace TestEnvironment
{
juce::File getHome()
{
    return homeFolder();
}
} // namespace TestEnvironment

int main(int argc, char** argv)
{
    prepareHome();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (!ChildEntry::runIfAsked(argc, argv, result))
        {
            testing::InitGoogleTest(&argc, argv);
            // Under a sanitizer on a busy machine a movie takes many times
            // longer to open than the program allows on a user's; no test
            // waits for that limit itself.
            MovieComponent::setOpenTimeLimitMs(120000);
            result = RUN_ALL_TESTS();
        }
    }

    homeFolder().deleteRecursively();
    return result;
}
