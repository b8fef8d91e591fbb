#pragma once

#include <juce_core/juce_core.h>

namespace zt
{
// The country the user's system is set to ("IT", "US", ...), from which the
// default courses language is chosen; empty when the system names none.
juce::String getSystemLanguage();
} // namespace zt
