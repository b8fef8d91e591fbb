#include "engine/StrictXml.h"

namespace StrictXml
{
std::unique_ptr<juce::XmlElement> parse(const juce::String& text, juce::String* error)
{
    juce::XmlDocument document(text);
    auto element = document.getDocumentElement();
    auto message = document.getLastParseError();

    if (element != nullptr && message.isEmpty() && !text.trimEnd().endsWithChar('>'))
        message = "unexpected end of input";

    if (message.isNotEmpty())
        element.reset();
    else if (element == nullptr)
        message = "no document element";

    if (error != nullptr)
        *error = message;

    return element;
}
} // namespace StrictXml
