// What the program hands to the desktop's tools.
#include "platform/DesktopActions.h"

#include <gtest/gtest.h>

TEST(DesktopActions, FileAddressesEscapeEveryCharacterThatCouldSplitAnArgument)
{
    struct Case
    {
        const char* path;
        const char* uri;
    };

    const Case cases[] = {
        {"/tmp/plain-name_1.0~x", "file:///tmp/plain-name_1.0~x"},
        {"/tmp/a b,c", "file:///tmp/a%20b%2Cc"}, // dbus-send splits arrays at ","
        {"/tmp/q?x#y%z", "file:///tmp/q%3Fx%23y%25z"},
        {"/tmp/caff\xc3\xa8", "file:///tmp/caff%C3%A8"}, // UTF-8 bytes one by one
    };

    for (const auto& c : cases)
        EXPECT_EQ(DesktopActions::toFileUri(juce::File(juce::String::fromUTF8(c.path))), c.uri) << c.path;
}

TEST(DesktopActions, OnlyWebAndFileAddressesAreOpened)
{
    DesktopActions desktop;
    // Refused before anything is started.
    EXPECT_FALSE(desktop.openAddress(juce::URL("javascript:alert(1)")));
    EXPECT_FALSE(desktop.openAddress(juce::URL("ftp://example.com/x")));
    EXPECT_FALSE(desktop.openAddress(juce::URL("--help")));
}
