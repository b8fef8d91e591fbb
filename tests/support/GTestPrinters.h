#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Shows the toolkit's values as text in test failures.
namespace juce
{
inline void PrintTo(const String& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const File& file, std::ostream* out)
{
    *out << file.getFullPathName().toStdString();
}
inline void PrintTo(const StringArray& strings, std::ostream* out)
{
    *out << '[' << strings.joinIntoString(", ").toStdString() << ']';
}
} // namespace juce
