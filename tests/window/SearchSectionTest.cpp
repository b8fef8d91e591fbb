// The search section of the bottom bar and the search hits in the tree.
#include "window/WindowFixture.h"

#include "support/SearchIndexFiles.h"
#include "ui/CourseItem.h"

namespace
{
// Adds helpers that reach the bottom bar's search panel by component path, so each case types and
// checks as a user would.
class SearchSectionTest : public WindowFixture
{
protected:
    juce::TextEditor* editor() const
    {
        return find<juce::TextEditor>("bottomPanel/searchPanel/searchEditor");
    }
    juce::String result() const
    {
        return find<juce::Label>("bottomPanel/searchPanel/searchResultLabel")->getText();
    }

    void searchFor(const juce::String& text)
    {
        // Passing false sets the text without a change notification, so only the Return handler on
        // the next line starts the search.
        editor()->setText(text, false);
        window->textEditorReturnKeyPressed(*editor());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20); // the "sc" that follows
    }
};
} // namespace

TEST_F(SearchSectionTest, ReturnSearchesTheWordsAndShowsTheCountAndTheHitsInTheTree)
{
    // The index holds "nuovo file" twice in the first document and once in the second, so
    // searching both words expects 2 + 1 = "3 found".
    const auto dataFolder = site.shared->getApplicationDataDirectory();
    ASSERT_TRUE(dataFolder.createDirectory());
    ASSERT_TRUE(SearchIndexFiles::build(
        dataFolder.getChildFile("data.dat"),
        SearchIndexFiles::makeDocument({{"astro-1-1-en", "[0:01] nuovo file [0:05] nuovo file"},
                                        {"astro-1-2-en", "[0:02] nuovo file"}})));
    ASSERT_TRUE(openWindow());
    ASSERT_GT(installServerCatalog(), 0);
    send("cc");
    send("cd");
    // Here both "cc" and "cd" have been sent over an index file; the test below sends only "cd"
    // with no index and finds the field disabled.
    EXPECT_TRUE(editor()->isEnabled());
    EXPECT_TRUE(find("bottomPanel/searchPanel/clearSearchButton")->isEnabled());
    EXPECT_EQ(editor()->getTextToShowWhenEmpty(), "");

    // Each case gives the typed text, the keywords the engine should hold, the field's text
    // afterwards and the expected label, where nullptr skips the label check.
    const struct
    {
        const char* typed;
        juce::StringArray words;
        const char* field;
        const char* label;
    } cases[] = {
        {"  nuovo file ", {"nuovo", "file"}, "nuovo file", "3 found"},
        {"nuovo  file", {"nuovo", "", "file"}, "nuovo  file", nullptr},
        {"zzz", {"zzz"}, "zzz", "0 found"},
        {"   ", {}, "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        searchFor(c.typed);
        EXPECT_EQ(engine->getSearchKeywords(), c.words);
        EXPECT_EQ(editor()->getText(), c.field);
        if (c.label != nullptr)
        {
            EXPECT_EQ(result(), c.label);
        }
    }

    // The hits show on the course's row; Escape and typing alone change nothing.
    searchFor("nuovo file");
    auto* course =
        dynamic_cast<CourseItem*>(window->treeView->getRootItem()->getSubItem(window->firstCourseItemIndex));
    ASSERT_NE(course, nullptr);
    EXPECT_TRUE(course->_hasSearchOccurrences());
    // Passing true here does send a change notification, yet neither it nor Escape may replace the
    // keywords of the last Return.
    editor()->setText("other", true);
    window->textEditorEscapeKeyPressed(*editor());
    EXPECT_EQ(engine->getSearchKeywords(), juce::StringArray("nuovo", "file"));
}

TEST_F(SearchSectionTest, WhileTheIndexIsClosedTheFieldWaitsDisabled)
{
    ASSERT_TRUE(openWindow());
    send("cd");
    EXPECT_FALSE(editor()->isEnabled());
    EXPECT_FALSE(find("bottomPanel/searchPanel/clearSearchButton")->isEnabled());
    // Without an index the field shows this placeholder instead of an empty one.
    EXPECT_EQ(editor()->getTextToShowWhenEmpty(), "     Indexing...");
    EXPECT_EQ(result(), "");
}
