#pragma once

#include <juce_core/juce_core.h>

// The user's locale as the environment names it. Read from the variables
// only: the process locale (setlocale) is never touched.
namespace SystemLocale
{
// The territory of the locale that addresses follow: the first of LC_ALL,
// LC_ADDRESS and LANG that is set and not empty, e.g. "IT" for
// "it_IT.UTF-8"; empty for "C", "POSIX" or a locale without a territory.
juce::String getTerritory();

// The territory part of a locale name "language_TERRITORY.codeset@modifier".
juce::String getTerritoryOf(const juce::String& localeName);
} // namespace SystemLocale
