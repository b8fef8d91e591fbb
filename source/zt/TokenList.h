#pragma once

#include <juce_core/juce_core.h>

namespace zt
{

// An ordered list of text tokens with a plain ";"-joined text form. There is
// no quoting: a token that holds ";" comes back from splitting as two tokens.
class TokenList
{
public:
    TokenList() = default;

    static TokenList fromString(const juce::String& text);

    // Appends the token's text form unchanged, even when it is empty.
    template <typename T> void addToken(const T& token) { tokens.add(juce::String(token)); }

    void clear() { tokens.clear(); }
    int size() const { return tokens.size(); }

    // The token at the index, or the empty string outside the list.
    juce::String getToken(int index) const;

    juce::String toString() const;

private:
    juce::StringArray tokens;
};

} // namespace zt
