#include "zt/SystemLanguage.h"
#include "frame/PreferencesManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
const char* const localeVariables[] = {"LC_ALL", "LC_ADDRESS", "LANG"};

// Sets the locale variables for one case and puts the old ones back after.
class ScopedLocale
{
public:
    // null: unset; "": set but empty.
    ScopedLocale(const char* all, const char* address, const char* lang)
    {
        const char* wanted[] = {all, address, lang};

        for (int i = 0; i < 3; ++i)
        {
            const char* old = std::getenv(localeVariables[i]);
            saved[i] = old != nullptr ? juce::String(old) : juce::String();
            wasSet[i] = old != nullptr;

            if (wanted[i] != nullptr && *wanted[i] == 0)
                ::setenv(localeVariables[i], "", 1); // an empty value counts as not set
            else
                TestEnvironment::setVariable(localeVariables[i], wanted[i]);
        }
    }

    ~ScopedLocale()
    {
        for (int i = 0; i < 3; ++i)
        {
            if (wasSet[i] && saved[i].isEmpty())
                ::setenv(localeVariables[i], "", 1);
            else
                TestEnvironment::setVariable(localeVariables[i], saved[i]);
        }
    }

private:
    juce::String saved[3];
    bool wasSet[3] = {};
};

struct CountryCase
{
    const char* all;
    const char* address;
    const char* lang;
    const char* country;
};

TEST(SystemLanguage, IsTheTerritoryOfTheFirstLocaleVariableSet)
{
    const CountryCase cases[] = {
        {nullptr, nullptr, "it_IT.UTF-8", "IT"},
        {nullptr, nullptr, "en_US", "US"},
        {nullptr, nullptr, "de_DE@euro", "DE"},
        {nullptr, nullptr, "sr_RS.UTF-8@latin", "RS"},
        {nullptr, nullptr, "C", ""},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, "it", ""},
        {nullptr, nullptr, nullptr, ""},
        {"fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8", "FR"},
        {nullptr, "de_CH.UTF-8", "it_IT.UTF-8", "CH"},
        {"", "", "it_IT.UTF-8", "IT"},
        {"C.UTF-8", nullptr, "it_IT.UTF-8", ""},
    };

    const juce::String processLocale(std::setlocale(LC_ALL, nullptr));

    for (const auto& c : cases)
    {
        const ScopedLocale locale(c.all, c.address, c.lang);
        EXPECT_EQ(zt::getSystemLanguage(), c.country)
            << "LC_ALL=" << (c.all ? c.all : "-") << " LC_ADDRESS=" << (c.address ? c.address : "-")
            << " LANG=" << (c.lang ? c.lang : "-");
    }

    EXPECT_EQ(juce::String(std::setlocale(LC_ALL, nullptr)), processLocale);
}

TEST(SystemLanguage, ChoosesTheDefaultCoursesLanguage)
{
    const std::pair<const char*, int> cases[] = {
        {"it_IT.UTF-8", italian}, {"de_IT", italian}, {"en_US.UTF-8", english},
        {"it", english},          {"C", english},     {nullptr, english},
    };

    for (const auto& [lang, expected] : cases)
    {
        const ScopedLocale locale(nullptr, nullptr, lang);
        PreferencesManager::deleteInstance();
        EXPECT_EQ(PreferencesManager::getInstance()->getLanguage(), expected) << (lang ? lang : "-");
        PreferencesManager::deleteInstance();
    }
}
} // namespace
