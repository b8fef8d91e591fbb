#include "zt/SystemLanguage.h"

#include "platform/SystemLocale.h"

namespace zt
{
// Returns the system locale's territory, not a language code.
juce::String getSystemLanguage()
{
    return SystemLocale::getTerritory();
}
} // namespace zt
