#pragma once

#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

// Preferences files written and read the way another program would: plain
// XML in the properties-file layout, not through the code under test.
namespace PreferencesFiles
{
// Keys compare with case, as they do in the file.
inline juce::StringPairArray makeValues()
{
    return juce::StringPairArray(false);
}

inline void write(const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement root("PROPERTIES");

    for (const auto& key : values.getAllKeys())
    {
        auto* value = root.createNewChildElement("VALUE");
        value->setAttribute("name", key);
        value->setAttribute("val", values[key]);
    }

    file.getParentDirectory().createDirectory();
    root.writeTo(file);
}

// The file's values; `wellFormed` tells whether it parsed as a properties file.
inline juce::StringPairArray read(const juce::File& file, bool* wellFormed = nullptr)
{
    auto values = makeValues();
    const auto root = juce::parseXML(file);
    const bool ok = root != nullptr && root->getTagName() == "PROPERTIES";

    if (wellFormed != nullptr)
        *wellFormed = ok;

    if (ok)
        for (const auto* value : root->getChildWithTagNameIterator("VALUE"))
            values.set(value->getStringAttribute("name"), value->getStringAttribute("val"));

    return values;
}

// The ten keys every complete file holds.
inline juce::StringArray allKeys()
{
    return {"editorStartupWidth",  "editorStartupHeight", "maximiseWindowAtStartup",  "startupUsername",
            "startupUserId",       "startupSidebarSize",  "startupSidebarVisibility", "language",
            "moviesRootDirectory", "loggingEnabled"};
}

inline juce::StringArray sortedKeys(const juce::StringPairArray& values)
{
    auto keys = values.getAllKeys();
    keys.sort(false);
    return keys;
}

inline juce::StringArray sortedAllKeys()
{
    auto keys = allKeys();
    keys.sort(false);
    return keys;
}

// Collects the action messages a broadcaster delivers.
struct MessageLog : public juce::ActionListener
{
    void actionListenerCallback(const juce::String& message) override { messages.add(message); }

    // Lets the message loop deliver everything already on its way (and no
    // more: a message that is not posted by now is not waited for).
    void deliverPending() { EXPECT_TRUE(MessageLoop::deliverPosted()); }

    juce::StringArray messages;
};
} // namespace PreferencesFiles
