// The byte checks that stand between outside data and the toolkit's string
// functions.
#include "engine/Utf8Check.h"

#include <gtest/gtest.h>

namespace
{
struct Utf8Case
{
    std::string bytes;
    bool valid;
    bool validName;
    const char* text; // as toText shows it
};

TEST(Utf8Check, TellsWellFormedTextFromBrokenBytes)
{
    const Utf8Case cases[] = {
        {"", true, true, ""},
        {"index.html", true, true, "index.html"},
        {"perch\xc3\xa9 \xe4\xb8\xad \xf0\x9d\x94\x98", true, true,
         "perch\xc3\xa9 \xe4\xb8\xad \xf0\x9d\x94\x98"},
        {"\xf4\x8f\xbf\xbf", true, true, "\xf4\x8f\xbf\xbf"}, // U+10FFFF, the last
        {"tab\there", true, false, "tab\there"},
        {"del\x7f", true, false, "del\x7f"},
        {"\xf0", false, false, "\xef\xbf\xbd"},                   // cut off
        {"a\xe4\xb8", false, false, "a\xef\xbf\xbd\xef\xbf\xbd"}, // cut off after two bytes
        {"\x80x", false, false, "\xef\xbf\xbdx"},                 // stray continuation
        {"\xc0\xaf", false, false, "\xef\xbf\xbd\xef\xbf\xbd"},   // overlong "/"
        {"\xe0\x80\xaf", false, false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", false, false, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // surrogate
        {"\xf4\x90\x80\x80", false, false,
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // beyond U+10FFFF
        {"\xff\xfe", false, false, "\xef\xbf\xbd\xef\xbf\xbd"},
        {std::string("a\0b", 3), false, false,
         "a\xef\xbf\xbd"
         "b"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(Utf8Check::isValid(c.bytes.data(), c.bytes.size()), c.valid);
        EXPECT_EQ(Utf8Check::isValidName(c.bytes.data(), c.bytes.size()), c.validName);

        const auto text = Utf8Check::toText(c.bytes.data(), c.bytes.size());
        EXPECT_STREQ(text.toRawUTF8(), c.text);
        EXPECT_TRUE(Utf8Check::isValid(text));
    }
}
} // namespace
