#pragma once

#include <juce_core/juce_core.h>

// Every XML document from outside (the server's answers, the catalog copies
// and the chapters' info files) is parsed through here.
//
// The toolkit's XML parser forgives a document cut off inside its last start
// tag and hands back what it read; a half-written file or a cut-off answer
// must not pass for a whole document. It also loops for ever or reads past
// the end of the text on a few short, broken inputs, expands entities that a
// document declares itself without limit, and recurses once per level of
// nesting. So the text is first checked here, byte by byte, and only a
// document that passes reaches the toolkit:
// - well-formed UTF-8 without 0 bytes;
// - one document element, with matching start and end tags, at most
//   maxDepth levels deep, and nothing but white space, comments and
//   processing instructions around it (processing instructions only there);
// - no document type declaration with declarations of its own (so no
//   entities but the five predefined ones);
// - every "&" begins a whole reference: one of the five predefined entities
//   or a character reference to a character that exists;
// - comments, CDATA sections and quoted values closed.
// Anything else is refused like a document that is not well-formed.
namespace StrictXml
{
// Deeper documents are refused; the program's own have four levels.
constexpr int maxDepth = 256;

// The document element, or null (with the reason in `error` when given) when
// the text is not one whole, well-formed document that passes the checks.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text, juce::String* error = nullptr);

// The same for the bytes of a document in UTF-8 (a byte-order mark is allowed).
std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size, juce::String* error = nullptr);

// The same for a file, which is refused without reading when it holds more
// than maxBytes.
std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::int64 maxBytes,
                                            juce::String* error = nullptr);

// Null when the bytes are a document that the toolkit's parser may be given;
// otherwise why not.
const char* findDanger(const char* data, size_t size);
} // namespace StrictXml
