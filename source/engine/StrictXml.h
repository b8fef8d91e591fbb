#pragma once

#include <juce_core/juce_core.h>

// Every XML document from outside (the server's answers, the catalog copies,
// the chapters' info files and the preferences) is parsed through here; the
// toolkit's XML parser is given no text from outside anywhere in the program.
//
// That parser forgives a document cut off inside its last start tag and
// hands back what it read; a half-written file or a cut-off answer must not
// pass for a whole document. It also loops for ever or reads past the end of
// the text on a few short, broken inputs, expands entities that a document
// declares itself without limit, recurses once per level of nesting, and
// takes time that grows with the square of an attribute value's length when
// the value holds references. So the text is first checked here, byte by
// byte:
// - well-formed UTF-8 without 0 bytes;
// - one document element, with matching start and end tags, at most
//   maxDepth levels deep, and nothing but white space, comments and
//   processing instructions around it (processing instructions only there);
// - no document type declaration with declarations of its own (so no
//   entities but the five predefined ones);
// - every "&" begins a whole reference: one of the five predefined entities
//   or a character reference to a character that exists;
// - comments, CDATA sections and quoted values closed.
// A document that passes is then built here, in one more pass that reads it
// as the toolkit's parser does (the same elements, attributes, text elements
// and white space) and whose time grows with the text's length alone. That
// pass also refuses an element that repeats an attribute, or has more than
// maxAttributes, and a document with more than maxNames different names.
// Anything else is refused like a document that is not well-formed.
namespace StrictXml
{
// Deeper documents are refused; the program's own have four levels.
constexpr int maxDepth = 256;

// The toolkit makes each new attribute compare itself with those before it
// in its element, and keeps every name in one table that grows by insertion,
// so these bound the work per byte. The program's own documents have at most
// a dozen attributes in an element and a few dozen names.
constexpr int maxAttributes = 64;
constexpr int maxNames = 1024;

// The document element, or null (with the reason in `error` when given) when
// the text is not one whole, well-formed document that passes the checks.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text, juce::String* error = nullptr);

// The same for the bytes of a document in UTF-8 (a byte-order mark is allowed).
std::unique_ptr<juce::XmlElement> parse(const void* data, size_t size, juce::String* error = nullptr);

// The same for a file, which is refused without reading when it holds more
// than maxBytes.
std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, juce::int64 maxBytes,
                                            juce::String* error = nullptr);

// Null when the bytes pass the byte-by-byte checks above; otherwise why not.
const char* findDanger(const char* data, size_t size);
} // namespace StrictXml
