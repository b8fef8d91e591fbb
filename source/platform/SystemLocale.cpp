/*
 * Finds the locale's territory in the environment: modifier and codeset are cut off, then what
 * follows the first underscore is taken.
 */
#include "platform/SystemLocale.h"

#include <cstdlib>

namespace SystemLocale
{
juce::String getTerritoryOf(const juce::String& localeName)
{
    // E.g. "de_DE.UTF-8@euro" becomes "de_DE.UTF-8", then "de_DE", then "DE".
    const auto withoutModifier = localeName.upToFirstOccurrenceOf("@", false, false);
    const auto withoutCodeset = withoutModifier.upToFirstOccurrenceOf(".", false, false);

    if (!withoutCodeset.containsChar('_'))
        return {};

    return withoutCodeset.fromFirstOccurrenceOf("_", false, false);
}

juce::String getTerritory()
{
    for (const char* name : {"LC_ALL", "LC_ADDRESS", "LANG"})
    {
        const char* value = std::getenv(name);

        // An empty variable is skipped, but a set one without a territory, such as LC_ALL="C",
        // ends the search with an empty result.
        if (value != nullptr && *value != 0)
            return getTerritoryOf(juce::String::fromUTF8(value));
    }

    return {};
}
} // namespace SystemLocale
