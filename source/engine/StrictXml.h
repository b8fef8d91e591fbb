#pragma once

#include <juce_core/juce_core.h>

// The toolkit's XML parser forgives a document cut off inside its last start
// tag and hands back what it read. A half-written file or a cut-off answer
// must not pass for a whole document, so the program parses through here.
namespace StrictXml
{
// The document element, or null (with the parser's error in `error` when
// given) when the text is not one whole, well-formed document.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text, juce::String* error = nullptr);
} // namespace StrictXml
