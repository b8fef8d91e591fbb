#include "support/ChildEntry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <ctime>

namespace
{
juce::File& homeFolder()
{
    static juce::File home;
    return home;
}

void prepareHome()
{
    char pattern[] = "/tmp/orvex-test-home-XXXXXX";
    const char* made = ::mkdtemp(pattern);

    if (made == nullptr)
    {
        std::perror("mkdtemp");
        std::exit(2);
    }

    homeFolder() = juce::File(made);
    TestEnvironment::setVariable("HOME", homeFolder().getFullPathName());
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

void setVariable(const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv(name);
    else
        ::setenv(name, value.toRawUTF8(), 1);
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
            result = RUN_ALL_TESTS();
        }
    }

    homeFolder().deleteRecursively();
    return result;
}
