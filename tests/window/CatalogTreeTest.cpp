// The catalog tree: its rows and what they show, its tabs, its rebuild, and
// the downloads and removals started from its rows.
#include "window/WindowFixture.h"

#include "engine/CatalogRetrieval.h"
#include "engine/MovieLocalInfo.h"
#include "frame/ApplicationConstants.h"
#include "support/CatalogFixtures.h"
#include "ui/ChapterItem.h"
#include "ui/CourseItem.h"
#include "ui/LessonItem.h"
#include "ui/SpecialItem.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
class CatalogTreeTest : public WindowFixture
{
protected:
    juce::TreeViewItem* root() const { return window->treeView->getRootItem(); }
    juce::TreeViewItem* courseRow(int c) const
    {
        return root()->getSubItem(window->firstCourseItemIndex + c);
    }
    // A course's rows are made when it is first opened: these open the rows
    // above the one they give, as the user does to reach it.
    juce::TreeViewItem* lessonRow(int c, int l) const
    {
        courseRow(c)->setOpen(true);
        return courseRow(c)->getSubItem(l);
    }
    ChapterItem* chapterRow(int c, int l, int ch) const
    {
        lessonRow(c, l)->setOpen(true);
        return dynamic_cast<ChapterItem*>(lessonRow(c, l)->getSubItem(ch));
    }

    // A user's catalog (empty e-mail: the anonymous one) installed with "cc", as the start-up does.
    void installCatalogOf(const juce::String& email, const juce::String& password)
    {
        std::unique_ptr<const Catalog> catalog;
        const auto digest = juce::MD5(password.toUTF8()).toHexString();
        CatalogRetrieval::_retrieveCatalog(true, 1, {}, email, email.isEmpty() ? juce::String() : digest,
                                           true, nullptr, catalog);
        ASSERT_NE(catalog, nullptr);
        const auto* before = root();
        engine->setCatalog(catalog.release(), true);
        ASSERT_TRUE(waitFor([this, before] { return root() != nullptr && root() != before; }));
    }

    // Puts a chapter on this computer with its info file, as a download leaves it.
    void putOnComputer(const juce::String& movieId, bool yetToBeSeen, bool favorite, bool olderThanCatalog)
    {
        const auto file = engine->getMovieFile(movieId);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText("movie"));

        MovieLocalInfo info;
        const auto date = engine->getChapterDate(movieId);
        info.setMovieDate(olderThanCatalog ? date - juce::RelativeTime::days(30) : date);
        info.setYetToBeSeen(yetToBeSeen);
        info.setFavorite(favorite);
        ASSERT_TRUE(info.writeToFile(engine->getMovieDirectory(movieId).getChildFile(movieId + ".xml")));
    }

    // Paints the tree once (the tab row learns where its tabs are).
    void paintTree() { window->treeView->createComponentSnapshot(window->treeView->getLocalBounds()); }

    // Presses on a row at a point in the row's own coordinates.
    void clickRow(juce::TreeViewItem* item, juce::Point<int> point, bool secondary = false)
    {
        auto* tree = window->treeView;
        auto* viewed = tree->getViewport()->getViewedComponent();
        const auto position = item->getItemPosition(false).getPosition() + point;
        if (secondary)
        {
            // A right press: the menu opens on mouse down.
            auto* peer = window->getPeer();
            const auto at = peer->getComponent().getLocalPoint(viewed, position).toFloat();
            for (auto mods :
                 {juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys()})
                peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                       juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation,
                                       juce::Time::currentTimeMillis());
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        }
        else
        {
            click(*viewed, position);
        }
    }

    // A real click of the display's pointer on a row, at a point in the row's own coordinates.
    void clickRowWithX(juce::TreeViewItem* item, juce::Point<int> point)
    {
        auto* viewed = window->treeView->getViewport()->getViewedComponent();
        const auto at = viewed->localPointToGlobal(item->getItemPosition(false).getPosition() + point);
        juce::ChildProcess xdotool;
        ASSERT_TRUE(xdotool.start(
            juce::StringArray{"xdotool", "mousemove", juce::String(at.x), juce::String(at.y), "click", "1"},
            0));
        xdotool.waitForProcessToFinish(5000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    }

    // Moves the mouse, no button down, to a point in the row's own coordinates.
    void moveOverRow(juce::TreeViewItem* item, juce::Point<int> point)
    {
        auto* viewed = window->treeView->getViewport()->getViewedComponent();
        auto* peer = window->getPeer();
        const auto at =
            peer->getComponent().getLocalPoint(viewed, item->getItemPosition(false).getPosition() + point);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), {},
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    // The download rows' labels that are showing.
    juce::StringArray listedLabels() const
    {
        juce::StringArray labels;
        for (int i = 0; i < window->maxNumDownloads; ++i)
            if (auto* label = dynamic_cast<juce::Label*>(findRow("downloadLabel", i)); label->isVisible())
                labels.add(label->getText());
        return labels;
    }

    juce::String barState(int row) const
    {
        return findRow("downloadProgress", row)->getProperties()["state"].toString();
    }
};
} // namespace

TEST_F(CatalogTreeTest, FixedRowsThenOneRowPerCourseLessonAndChapter)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");

    EXPECT_EQ(window->homeItemIndex, 1);
    EXPECT_EQ(window->firstCourseItemIndex, 8);
    ASSERT_EQ(root()->getNumSubItems(), 8 + engine->getNumCourses());

    const juce::StringArray fixed{"4BROWSER", "1Home", "3Downloads",  "5Preferences",
                                  "6Manual",  "0",     "tabbedTitle", "2Collapse"};
    for (int i = 0; i < fixed.size(); ++i)
        EXPECT_EQ(root()->getSubItem(i)->getUniqueName(), fixed[i]);

    auto* chapter = chapterRow(0, 0, 1);
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(courseRow(0)->getUniqueName(), "c0");
    EXPECT_EQ(lessonRow(0, 0)->getUniqueName(), "l0");
    EXPECT_EQ(chapter->getUniqueName(), engine->getMovieId(0, 0, 1));
    EXPECT_EQ(chapter->getTitle(), juce::String(engine->getLessonOrder(0, 0)) + "." +
                                       juce::String(engine->getChapterOrder(0, 0, 1)) + " - " +
                                       engine->getChapterTitle(0, 0, 1));
}

TEST_F(CatalogTreeTest, RowsShowEachChaptersStateAsTheEngineTellsIt)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    const auto seen = engine->getMovieId(0, 0, 0), outdated = engine->getMovieId(0, 0, 1),
               missing = engine->getMovieId(0, 1, 0);
    putOnComputer(seen, true, true, false);
    putOnComputer(outdated, false, false, true);
    installCatalogOf("anna@example.com", "stelle"); // the engine reads the chapters' state again

    const auto black = juce::Colours::black, grey = BaseItem::s_emptyTitleColour;
    struct Case
    {
        bool online;
        MainWindow::TreeViewMode mode;
        int chapter;
        int icon;
        juce::Colour colour;
        bool bold;
        const char* tooltip;
    };
    const Case cases[] = {
        {true, MainWindow::allChapters, 0, SharedRes::playIcon, black, true, ""},
        {true, MainWindow::allChapters, 1, SharedRes::updateAvailableIcon, black, false,
         "Click the icon to update this chapter"},
        {false, MainWindow::allChapters, 1, SharedRes::playIcon, black, false,
         "Connect and click the icon to update this chapter"},
        {true, MainWindow::onlyFavoriteChapters, 1, -1, black, false,
         "Click the icon to update this chapter"},
        {true, MainWindow::allChapters, 2, SharedRes::downloadIcon, grey, false,
         "Click the icon to download this chapter"},
        {false, MainWindow::allChapters, 2, -1, grey, false,
         "Connect and click the icon to download this chapter"},
        {true, MainWindow::onlyOwnCourses, 2, SharedRes::downloadIcon, grey, false,
         "Click the icon to download this chapter"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.chapter) + (c.online ? " online, mode " : " offline, mode ") +
                     juce::String((int)c.mode));
        window->online = c.online;
        window->setTreeViewMode(c.mode);
        auto* row = c.chapter < 2 ? chapterRow(0, 0, c.chapter) : chapterRow(0, 1, 0);
        EXPECT_EQ(row->_getAppropriateIcon(), c.icon);
        EXPECT_EQ(row->_getTextColour(), c.colour);
        EXPECT_EQ(row->_isYetToBeSeen(), c.bold);
        EXPECT_EQ(row->getTooltip(), c.tooltip);
    }
    EXPECT_TRUE(chapterRow(0, 0, 0)->_isFavorite());

    // Queued, the missing chapter shows the downloading icon even offline; the outdated one too.
    window->online = true;
    window->setTreeViewMode(MainWindow::allChapters);
    auto* course = dynamic_cast<CourseItem*>(courseRow(0));
    EXPECT_EQ(course->_getAppropriateIcon(), SharedRes::downloadIcon);
    EXPECT_EQ(course->_getTextColour(), black);
    EXPECT_EQ(dynamic_cast<CourseItem*>(courseRow(1))->_getTextColour(), grey);
    EXPECT_TRUE(course->_isYetToBeSeen());

    for (const auto& id : {missing, outdated})
        ASSERT_TRUE(window->appendDownload(0, id, id));
    window->online = false;
    EXPECT_EQ(chapterRow(0, 1, 0)->_getAppropriateIcon(), SharedRes::downloadingIcon);
    EXPECT_EQ(chapterRow(0, 1, 0)->getTooltip(), "This chapter is being downloaded");
    EXPECT_EQ(chapterRow(0, 0, 1)->getTooltip(), "This chapter is being downloaded");
    window->online = true;
    EXPECT_EQ(chapterRow(0, 0, 1)->_getAppropriateIcon(), SharedRes::downloadingIcon);
    EXPECT_EQ(course->_getAppropriateIcon(), SharedRes::downloadIcon); // the course still misses chapters

    // Without sign-in: no icons, grey titles, no tooltips. The two downloads
    // end first: a chapter still being downloaded keeps its downloading icon.
    ASSERT_TRUE(waitFor(
        [&]
        {
            for (int i = 0; i < engine->getNumDownloads(); ++i)
                if (engine->getDownloadStatus(i) == Core::waiting ||
                    engine->getDownloadStatus(i) == Core::downloading)
                    return false;
            return true;
        }));
    installCatalogOf({}, {});
    EXPECT_EQ(chapterRow(0, 1, 0)->_getAppropriateIcon(), -1);
    EXPECT_EQ(chapterRow(0, 1, 0)->getTooltip(), "");
    EXPECT_EQ(dynamic_cast<CourseItem*>(courseRow(0))->_getAppropriateIcon(), -1);
}

TEST_F(CatalogTreeTest, TabsListTheirCoursesOnlyAndKeepTheFixedRows)
{
    ASSERT_TRUE(openWindow());
    auto listedCourses = [this]
    {
        juce::String listed;
        for (int c = 0; c < engine->getNumCourses(); ++c)
            if (courseRow(c)->getItemHeight() > 0)
                listed << engine->getCourseId(c) << " ";
        return listed.trim();
    };

    installCatalogOf("marco@example.com", "pane");
    putOnComputer(engine->getMovieId(1, 0, 0), false, true, false);
    installCatalogOf("marco@example.com", "pane");
    ASSERT_EQ(engine->getCourseId(1), "bread");
    paintTree();

    auto* tabs = root()->getSubItem(6);
    const juce::Point<int> tutorials{30, 10}, mine{120, 10}, favorites{200, 10};
    const struct
    {
        juce::Point<int> at;
        MainWindow::TreeViewMode mode;
        const char* courses;
    } cases[] = {{mine, MainWindow::onlyOwnCourses, "bread"},
                 {favorites, MainWindow::onlyFavoriteChapters, "bread"},
                 {tutorials, MainWindow::allChapters, "astro bread photo"}};

    for (const auto& c : cases)
    {
        clickRow(tabs, c.at);
        EXPECT_EQ(window->areOnlyOwnCoursesListed(), c.mode == MainWindow::onlyOwnCourses);
        EXPECT_EQ(window->areOnlyFavoriteChaptersListed(), c.mode == MainWindow::onlyFavoriteChapters);
        EXPECT_EQ(listedCourses(), c.courses);
        for (int i = 0; i < 8; ++i)
            EXPECT_GT(root()->getSubItem(i)->getItemHeight(), 0);
    }

    // Favourites: only the favourite chapter of the listed course is listed.
    window->setTreeViewMode(MainWindow::onlyFavoriteChapters);
    EXPECT_EQ(lessonRow(1, 0)->getItemHeight(), 20);
    EXPECT_EQ(chapterRow(1, 0, 0)->getItemHeight(), 20);
    EXPECT_EQ(chapterRow(1, 0, 1)->getItemHeight(), 0);

    // Without sign-in no course is the user's own.
    installCatalogOf({}, {});
    window->setTreeViewMode(MainWindow::onlyOwnCourses);
    EXPECT_EQ(listedCourses(), "");
}

TEST_F(CatalogTreeTest, RebuildKeepsOpennessAndSelectionAndCollapseClosesCourses)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    courseRow(0)->setOpen(true);
    lessonRow(0, 0)->setOpen(true);
    courseRow(1)->setOpen(true);
    chapterRow(0, 0, 1)->setSelected(true, true);
    auto* before = root();

    send("cc");
    ASSERT_NE(root(), before);
    EXPECT_TRUE(courseRow(0)->isOpen());
    EXPECT_TRUE(lessonRow(0, 0)->isOpen());
    EXPECT_TRUE(courseRow(1)->isOpen());
    EXPECT_FALSE(courseRow(2)->isOpen());
    EXPECT_TRUE(chapterRow(0, 0, 1)->isSelected());

    clickRow(root()->getSubItem(7), {40, 10});
    EXPECT_FALSE(courseRow(0)->isOpen());
    EXPECT_FALSE(courseRow(1)->isOpen());
    // The closed course keeps its rows, their openness and the selection for when it opens again.
    ASSERT_EQ(courseRow(0)->getNumSubItems(), engine->getNumLessons(0));
    EXPECT_TRUE(courseRow(0)->getSubItem(0)->isOpen());
    EXPECT_TRUE(courseRow(0)->getSubItem(0)->getSubItem(1)->isSelected());
    EXPECT_FALSE(root()->getSubItem(7)->isSelected());
}

TEST_F(CatalogTreeTest, ACoursesRowsAreMadeWhenItOpensAndARebuildFindsTheSelectionInAClosedOne)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    auto madeRows = [this]
    {
        juce::Array<int> made;
        for (int c = 0; c < engine->getNumCourses(); ++c)
            made.add(courseRow(c)->getNumSubItems());
        return made;
    };
    EXPECT_EQ(madeRows(), juce::Array<int>({0, 0, 0}));

    // The user opens the second course with its triangle, in the margin left of the row.
    clickRow(courseRow(1), {-12, 10});
    ASSERT_TRUE(courseRow(1)->isOpen());
    EXPECT_EQ(madeRows(), juce::Array<int>({0, engine->getNumLessons(1), 0}));
    EXPECT_EQ(courseRow(1)->getSubItem(0)->getNumSubItems(), 0);

    auto* chapter = chapterRow(1, 0, 1);
    ASSERT_NE(chapter, nullptr);
    EXPECT_EQ(chapter->getNumSubItems(), 0);
    EXPECT_EQ(dynamic_cast<ChapterItem*>(courseRow(1)->getSubItem(0)->getSubItem(1)), chapter);
    chapter->setSelected(true, true);
    window->collapseAllItems();

    // The rebuild opens the closed course to reach the selected chapter, as before; nothing else is
    // made. The mouse rests on a course's open/close button meanwhile: the rows it was over are gone.
    moveOverRow(courseRow(2), {-12, 10});
    send("cc");
    moveOverRow(courseRow(0), {30, 10});
    moveOverRow(courseRow(2), {-12, 10});
    auto* selected = courseRow(1)->getNumSubItems() > 0 && courseRow(1)->getSubItem(0)->getNumSubItems() > 1
                         ? courseRow(1)->getSubItem(0)->getSubItem(1)
                         : nullptr;
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->isSelected());
    EXPECT_EQ(selected->getUniqueName(), engine->getMovieId(1, 0, 1));
    EXPECT_EQ(madeRows()[0], 0);
    EXPECT_EQ(madeRows()[2], 0);
}

TEST_F(CatalogTreeTest, QueueingFromChapterLessonAndCourseRowsFillsTheList)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    window->online = true;
    courseRow(0)->setOpen(true);
    lessonRow(0, 0)->setOpen(true);
    ASSERT_TRUE(waitFor([&] { return chapterRow(0, 0, 0)->getItemPosition(false).getY() > 0; }));

    // The chapter's icon.
    clickRow(chapterRow(0, 0, 0), {7, 10});
    ASSERT_TRUE(waitFor([&] { return listedLabels().size() == 1; }));
    EXPECT_EQ(listedLabels()[0], window->createDownloadLabel(0, 0, 0));
    EXPECT_TRUE(listedLabels()[0].endsWith(", " + juce::String(engine->getLessonOrder(0, 0)) + ".1 - " +
                                           engine->getChapterTitle(0, 0, 0)));

    // The lesson's menu, then its question.
    dialogs.answer(1);
    dialogs.answer(1);
    clickRow(lessonRow(0, 1), {40, 10}, true);
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].kind, "menu");
    EXPECT_EQ(dialogs.asked[0].buttons, juce::StringArray("Download available chapters"));
    EXPECT_EQ(dialogs.asked[1].text,
              "Do you want to download all the available missing chapters for this lesson?\n");
    const int lessonChapters = engine->getNumChapters(0, 1);
    ASSERT_TRUE(waitFor([&] { return listedLabels().size() == 1 + lessonChapters; }));

    // The course's icon: what is not listed yet joins; nothing is listed twice.
    dialogs.answer(1);
    clickRow(courseRow(1), {7, 10});
    int courseChapters = 0;
    for (int l = 0; l < engine->getNumLessons(1); ++l)
        courseChapters += engine->getNumChapters(1, l);
    ASSERT_TRUE(waitFor([&] { return listedLabels().size() == 1 + lessonChapters + courseChapters; }));
    EXPECT_EQ(dialogs.asked.back().text,
              "Do you want to download all the available missing chapters for this tutorial?\n");

    // Followed to the end: every row completes with a full bar.
    ASSERT_TRUE(waitFor(
        [&] { return engine->getDownloadStatus(engine->getNumDownloads() - 1) == Core::completed; }, 120000));
    waitFor([&] { return barState(engine->getNumDownloads() - 1) == "Completed"; });
    for (int i = 0; i < engine->getNumDownloads(); ++i)
    {
        EXPECT_EQ(barState(i), "Completed") << i;
        EXPECT_EQ(window->downloadProgress[i], 1.0) << i;
    }
    EXPECT_EQ(chapterRow(0, 0, 0)->_getAppropriateIcon(), SharedRes::playIcon);
    EXPECT_FALSE(dialogs.hasUnusedAnswers());
}

TEST_F(CatalogTreeTest, DownloadRowsFollowTheEntryAndAskBeforeRemovingARunningOne)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    site.server.addFault("{\"route\": \"movie\", \"kind\": \"throttle\", \"bytes_per_second\": 40000}");
    const auto first = engine->getMovieId(0, 0, 0), second = engine->getMovieId(0, 0, 1);
    ASSERT_TRUE(window->appendDownload(0, first, "first"));
    ASSERT_TRUE(window->appendDownload(0, second, "second"));
    ASSERT_TRUE(waitFor([&] { return listedLabels() == juce::StringArray("first", "second"); }));
    EXPECT_EQ(barState(1), "Queued");

    // The bar rises while the entry downloads.
    ASSERT_TRUE(waitFor([&] { return window->downloadProgress[0] > 0.05; }));
    EXPECT_EQ(barState(0), "");
    const double earlier = window->downloadProgress[0];
    ASSERT_TRUE(waitFor([&] { return window->downloadProgress[0] > earlier; }));
    EXPECT_LE(window->downloadProgress[0], 1.0);

    // Running: asked first; "No" keeps it.
    dialogs.answer(2);
    window->_onRemoveDownloadButtonClicked(0);
    EXPECT_EQ(dialogs.asked.back().text, "The download is not complete. Remove it anyway?");
    EXPECT_EQ(engine->getNumDownloads(), 2);

    // "Yes" removes it; the second row moves up.
    dialogs.answer(1);
    window->_onRemoveDownloadButtonClicked(0);
    ASSERT_TRUE(waitFor([&] { return listedLabels() == juce::StringArray("second"); }));
    EXPECT_FALSE(findRow("downloadRemove", 1)->isVisible());

    // A row beyond the list or the rows is never used.
    const auto asked = dialogs.asked.size();
    window->_onRemoveDownloadButtonClicked(1);
    window->_onRemoveDownloadButtonClicked(window->maxNumDownloads + 3);
    window->_onRemoveDownloadButtonClicked(-1);
    EXPECT_EQ(dialogs.asked.size(), asked);
    EXPECT_EQ(engine->getNumDownloads(), 1);
}

// A row that comes to show a download that is under way, after a finished
// entry left it (its bar full), shows that download's own progress at once.
TEST_F(CatalogTreeTest, ARowShowsItsNewDownloadsOwnProgressFromTheStart)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");

    juce::StringArray chapters; // of the first course
    for (int l = 0; l < engine->getNumLessons(0); ++l)
        for (int ch = 0; ch < engine->getNumChapters(0, l); ++ch)
            chapters.add(engine->getMovieId(0, l, ch));
    ASSERT_GE(chapters.size(), 4);

    struct Case
    {
        const char* name;
        int finished, next; // of the first course's chapters
        bool clearFirst;    // "Clear completed" before the next one is queued, else it moves up
    };
    const Case cases[] = {
        {"the finished entry above it removed", 0, 1, false},
        {"the finished entry cleared, then a new one queued", 2, 3, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto finished = chapters[c.finished], next = chapters[c.next];
        ASSERT_TRUE(window->appendDownload(0, finished, "finished"));
        ASSERT_TRUE(waitFor([&] { return barState(0) == "Completed"; }, 60000));
        ASSERT_EQ(window->downloadProgress[0], 1.0);

        if (c.clearFirst)
        {
            engine->removeCompletedDownloads(true); // what "Clear completed" does
            ASSERT_TRUE(waitFor([&] { return listedLabels().isEmpty(); }));
        }

        // The next one stays at its first byte.
        site.server.addFault(R"({"route":"movie","kind":"stall","seconds":60})");
        ASSERT_TRUE(window->appendDownload(0, next, "next"));
        ASSERT_TRUE(waitFor(
            [&] { return engine->getDownloadStatus(engine->getNumDownloads() - 1) == Core::downloading; }));
        if (!c.clearFirst)
            window->_onRemoveDownloadButtonClicked(0);

        ASSERT_TRUE(waitFor([&] { return listedLabels() == juce::StringArray("next"); }));
        EXPECT_EQ(barState(0), "");
        EXPECT_EQ(window->downloadProgress[0], 0.0);

        site.server.reset();
        engine->removeDownload(0, true);
        ASSERT_TRUE(waitFor([&] { return listedLabels().isEmpty(); }));
    }
}

// A chapter removed from its row's menu while its update downloads: the entry
// goes from the list, as a removed entry does, rather than ending as an error
// of a transfer whose folder went under it.
TEST_F(CatalogTreeTest, RemovingAChapterFromItsRowEndsItsDownloadWithoutAnError)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    window->online = true;
    const auto movieId = engine->getMovieId(0, 0, 0);
    putOnComputer(movieId, false, false, true);
    installCatalogOf("anna@example.com", "stelle");
    site.server.addFault("{\"route\": \"movie\", \"kind\": \"throttle\", \"bytes_per_second\": 40000}");
    courseRow(0)->setOpen(true);
    lessonRow(0, 0)->setOpen(true);
    ASSERT_TRUE(waitFor([&] { return chapterRow(0, 0, 0)->getItemPosition(false).getY() > 0; }));

    // "Download": the update starts.
    dialogs.answer(1);
    clickRow(chapterRow(0, 0, 0), {40, 10}, true);
    ASSERT_GE(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].buttons, juce::StringArray("Download", "Mark as not yet seen",
                                                          "Mark as favorite", "Remove from this computer"));
    ASSERT_TRUE(waitFor([&] { return listedLabels().size() == 1 && window->downloadProgress[0] > 0.0; }));
    EXPECT_EQ(barState(0), "");

    // "Remove from this computer", then "Yes".
    dialogs.asked.clear();
    dialogs.answer(4);
    dialogs.answer(1);
    clickRow(chapterRow(0, 0, 0), {40, 10}, true);
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].text, "Do you want to remove this chapter from this computer?");

    EXPECT_EQ(engine->getDownloadIndex(movieId), -1);
    EXPECT_TRUE(waitFor([&] { return listedLabels().isEmpty(); })) << barState(0);
    EXPECT_FALSE(engine->getMovieDirectory(movieId).exists());
    EXPECT_FALSE(engine->isMovieFileAvailable(movieId));
    EXPECT_EQ(chapterRow(0, 0, 0)->_getAppropriateIcon(), SharedRes::downloadIcon);
    EXPECT_FALSE(dialogs.hasUnusedAnswers());
}

TEST_F(CatalogTreeTest, AFullListRefusesWithItsBoxAndStopsACourseWideDownload)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    window->online = true;
    site.server.addFault("{\"route\": \"movie\", \"kind\": \"stall\"}");
    window->maxNumDownloads = 3; // the same limit as the 1024 rows, reached sooner

    dialogs.answer(1);
    dynamic_cast<CourseItem*>(courseRow(0))->iconAreaClicked();
    EXPECT_EQ(engine->getNumDownloads(), 3);
    int full = 0;
    for (const auto& box : dialogs.asked)
        if (box.title == "Download list full")
        {
            ++full;
            EXPECT_EQ(box.text,
                      "Wait for some downloads to complete, then clear the list to free the needed slots");
        }
    EXPECT_EQ(full, 1);
    EXPECT_FALSE(window->appendDownload(1, engine->getMovieId(1, 0, 0), "more"));
    site.server.post("_control/faults/clear", "{}");
}

TEST_F(CatalogTreeTest, ACatalogChangeWhileARowsBoxIsOpenActsOnNothingElse)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    window->online = true;
    const auto favourite = engine->getMovieId(0, 0, 0);
    putOnComputer(favourite, false, false, false);
    installCatalogOf("anna@example.com", "stelle");
    courseRow(0)->setOpen(true);
    lessonRow(0, 0)->setOpen(true);
    ASSERT_TRUE(waitFor([&] { return chapterRow(0, 0, 0)->getItemPosition(false).getY() > 0; }));

    // While the menu is open the catalog changes (the courses swap places) and the tree is rebuilt.
    bool swapped = false;
    auto swapCourses = [this, &swapped]
    {
        if (swapped)
            return;
        swapped = true;
        juce::String document = CatalogFixtures::makeDocument("1001", {{{"other-a", "other-b"}}});
        auto catalog = CatalogFixtures::read(document);
        ASSERT_NE(catalog, nullptr);
        engine->setCatalog(catalog.release(), true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    };

    dialogs.whileOpen = [&](const ScriptedDialogs::Box&) { swapCourses(); };
    dialogs.answer(3); // "Mark as favorite"
    clickRow(chapterRow(0, 0, 0), {40, 10}, true);
    // The click also selects the row, which shows its chapter; the stand-in
    // movie file gives the player's own error box after the menu.
    ASSERT_GE(dialogs.asked.size(), 1u);
    for (size_t i = 1; i < dialogs.asked.size(); ++i)
        EXPECT_EQ(dialogs.asked[i].text, "The video file is either missing or invalid");
    EXPECT_EQ(dialogs.asked[0].buttons,
              juce::StringArray("Mark as not yet seen", "Mark as favorite", "Remove from this computer"));
    EXPECT_FALSE(engine->isFavorite("other-a"));
    EXPECT_FALSE(engine->isFavorite(0, 0, 0));
    EXPECT_EQ(root()->getNumSubItems(), 9);

    // The same during a course's question: nothing is queued.
    installCatalogOf("anna@example.com", "stelle");
    swapped = false;
    dialogs.whileOpen = [&](const ScriptedDialogs::Box& box)
    {
        if (box.kind == "okCancel")
            swapCourses();
    };
    dialogs.answer(1);
    dialogs.answer(1);
    clickRow(courseRow(1), {40, 10}, true);
    EXPECT_EQ(engine->getNumDownloads(), 0);
    EXPECT_FALSE(dialogs.hasUnusedAnswers());
}

TEST_F(CatalogTreeTest, TheLastRowChosenWhileAChapterIsAboutToShowIsTheOneView)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");
    const auto chapter = engine->getMovieId(0, 0, 0);
    putOnComputer(chapter, false, false, false);
    installCatalogOf("anna@example.com", "stelle");
    courseRow(0)->setOpen(true);
    lessonRow(0, 0)->setOpen(true);
    lessonRow(0, 1);
    ASSERT_TRUE(waitFor([&] { return lessonRow(0, 1)->getItemPosition(false).getY() > 0; }));

    const juce::StringArray panels{"webPanel",     "imagePanel",    "moviePanel",
                                   "messagePanel", "downloadPanel", "preferencesPanel"};
    auto shownPanels = [&]
    {
        juce::StringArray shown;
        for (const auto& panel : panels)
            if (find(panel)->isVisible())
                shown.add(panel);
        return shown.joinIntoString(",");
    };

    struct Case
    {
        const char* chosen;
        std::function<juce::TreeViewItem*()> row;
        const char* panel;
        bool extras;
    };
    // The chapter's row is clicked; the other row is clicked while the chapter waits the
    // moment before its movie shows. Offline, Home is the message panel; signed in, a lesson
    // shows its course's cover with the extras buttons.
    const Case cases[] = {
        {"Downloads", [&] { return root()->getSubItem(window->downloadsItemIndex); }, "downloadPanel", false},
        {"Preferences", [&] { return root()->getSubItem(window->preferencesItemIndex); }, "preferencesPanel",
         false},
        {"a lesson", [&] { return lessonRow(0, 1); }, "imagePanel", true},
        {"Home", [&] { return root()->getSubItem(window->homeItemIndex); }, "messagePanel", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        window->switchToHome(true);
        if (c.row() == root()->getSubItem(window->homeItemIndex))
            window->switchToDownloads();

        juce::MessageManager::callAsync([&] { clickRow(c.row(), {40, 10}); });
        clickRow(chapterRow(0, 0, 0), {40, 10});
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

        EXPECT_EQ(shownPanels(), c.panel);
        EXPECT_EQ(find("bottomPanel/extrasControlsPanel")->isVisible(), c.extras);
        EXPECT_FALSE(find("bottomPanel/movieControlsPanel")->isVisible());
        EXPECT_TRUE(window->getMovieChapterId().isEmpty());
        EXPECT_FALSE(window->movieComponent->isMovieOpen());
        EXPECT_EQ(window->getName(),
                  ApplicationConstants::s_programName + " " + ApplicationConstants::s_programVersion);
        ASSERT_EQ(window->treeView->getNumSelectedItems(), 1);
        EXPECT_EQ(window->treeView->getSelectedItem(0), c.row());
    }
}

TEST_F(CatalogTreeTest, ArrowKeysMoveThroughTheRowsAfterAClickThatActivatesTheWindow)
{
    ASSERT_TRUE(openWindow());
    installCatalogOf("anna@example.com", "stelle");

    // Another window of the program takes the keyboard and closes, as the
    // start-up's boxes do: the main window is left inactive.
    {
        juce::TextEditor box;
        box.setBounds(20, 20, 200, 30);
        box.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        box.setVisible(true);
        box.toFront(true);
        ASSERT_TRUE(waitFor([&] { return box.hasKeyboardFocus(false); }, 5000));
    }
    ASSERT_TRUE(waitFor([&] { return !window->getPeer()->isFocused(); }, 5000));

    // The user clicks the first course (real X input: the click also activates the window) and
    // walks with the arrow keys: down to the next course, right opens it, down into its lessons.
    clickRowWithX(courseRow(0), {40, 10});
    ASSERT_TRUE(waitFor([&] { return courseRow(0)->isSelected() && window->isActiveWindow(); }, 5000));
    pressKey("Down");
    EXPECT_TRUE(waitFor([&] { return courseRow(1)->isSelected(); }, 3000));
    pressKey("Right");
    EXPECT_TRUE(waitFor([&] { return courseRow(1)->isOpen(); }, 3000));
    pressKey("Down");
    EXPECT_TRUE(waitFor([&] { return lessonRow(1, 0)->isSelected(); }, 3000));
}
