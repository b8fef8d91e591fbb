// Navigation between the views: the home page and course pages in the
// browser, the course extras, the download list, the preferences, the
// message panel and the manual.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/ModalDialogs.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/DesktopActions.h"
#include "platform/EmbeddedWebBrowser.h"
#include "ui/BackgroundPanel.h"

namespace
{
// Switches the main window between its views: the home and course pages in the browser, a course's
// extras, the download list, the preferences, a message panel and the manual. Each switchTo method
// first records which course, lesson and chapter is current, then selects the matching row of the
// tree, and shows its view only when that row exists. Every view goes through _showView, which
// stops the movie or the browser, counts the switch in viewsShown and leaves exactly one of its
// panels visible. Web pages give way to a fixed message when the window is offline. The extras
// controls are shown or hidden after the view has been chosen.
constexpr float messageFontHeight = 20.0f;
constexpr int messageWidth = 400;
constexpr int messageHeight = 100;

const char* const offlineText = "Please connect to the internet to view the page";
const char* const maintenanceText = "Servers are currently undergoing some maintenance, please retry later";

// Selects the row alone, without running the rows' own selection handlers.
void selectOnly(juce::TreeViewItem& row)
{
    // A row that sits in no view has no selection to clear; only the row itself is then selected.
    if (auto* owner = row.getOwnerView())
        owner->clearSelectedItems();
    row.setSelected(true, true, juce::dontSendNotification);
}
} // namespace

juce::TreeViewItem* MainWindow::_findTreeRow(int rootRow, int lesson, int chapter)
{
    // Without a tree view the walk below stops at once and returns null.
    auto* row = treeView != nullptr ? treeView->getRootItem() : nullptr;

    // Each row passed through is opened so that its children show. For (2, 1, -1) the root opens,
    // its third child opens, that child's second child is returned, and the -1 ends the walk. An
    // index past the end yields null, and the next pass stops there.
    for (int index : {rootRow, lesson, chapter})
    {
        if (row == nullptr || index < 0)
            break;
        row->setOpen(true);
        row = row->getSubItem(index);
    }

    return row;
}

bool MainWindow::_selectTreeRow(int rootRow, int lesson, int chapter)
{
    // With rootRow -1 the walk returns the root itself, which is not a row of its own here, so it
    // is refused like a missing row.
    auto* row = _findTreeRow(rootRow, lesson, chapter);
    // A row missing on the way (no tree yet, a shorter tree) leaves the view as it is.
    if (row == nullptr || rootRow < 0)
        return false;

    selectOnly(*row);
    return true;
}

void MainWindow::switchToHome(bool signIn)
{
    // The indices are reset even when the row is missing, so the window keeps no stale course.
    currentCourseIndex = currentLessonIndex = currentChapterIndex = -1;
    if (!_selectTreeRow(homeItemIndex, -1, -1))
        return;

    auto address = core->getHomeUrl();

    if (core->hasIdentity())
    {
        // Signing in puts the user name and a digest of the password, marked by "$$", into the
        // page's address.
        if (signIn)
            address = address.withParameter("loginbutton", "1")
                          .withParameter("username", core->getUsername())
                          .withParameter("password", "$$" + getPasswordHash());

        // Lists every downloaded movie whose chapter date in the catalog is newer than the movie's
        // own date. The ids are then joined with commas.
        juce::StringArray outdated;
        for (int c = 0; c < core->getNumCourses(); ++c)
            for (int l = 0; l < core->getNumLessons(c); ++l)
                for (int k = 0; k < core->getNumChapters(c, l); ++k)
                {
                    const auto id = core->getMovieId(c, l, k);
                    if (core->isMovieFileAvailable(id) &&
                        core->getChapterDate(c, l, k) > core->getMovieDate(id))
                        outdated.add(id);
                }

        if (!outdated.isEmpty())
            address = address.withParameter("needupdate", outdated.joinIntoString(","));
    }

    _showWebPageOrMessage(address);
}

void MainWindow::switchToDownloads()
{
    currentCourseIndex = currentLessonIndex = currentChapterIndex = -1;
    if (_selectTreeRow(downloadsItemIndex, -1, -1))
        _showDownloads();
}

void MainWindow::switchToPreferences()
{
    currentCourseIndex = currentLessonIndex = currentChapterIndex = -1;
    if (_selectTreeRow(preferencesItemIndex, -1, -1))
        _showPreferences();
}

void MainWindow::switchToCourse(int course)
{
    currentCourseIndex = course;
    currentLessonIndex = currentChapterIndex = -1;
    if (!_selectTreeRow(firstCourseItemIndex + course, -1, -1))
        return;

    // The loop stops at the first lesson that has chapters, since only whether the count is above
    // zero matters.
    int chapters = 0;
    for (int l = 0; l < core->getNumLessons(course) && chapters == 0; ++l)
        chapters += core->getNumChapters(course, l);

    // A course with no chapters, or a user without an identity, gets the course's web page instead
    // of its extras.
    if (core->hasIdentity() && chapters > 0)
        _showCourseExtras(course);
    else
        _showWebPageOrMessage(core->getCourseUrl(course));
}

void MainWindow::switchToLesson(int course, int lesson)
{
    currentCourseIndex = course;
    currentLessonIndex = lesson;
    currentChapterIndex = -1;
    if (!_selectTreeRow(firstCourseItemIndex + course, lesson, -1))
        return;

    if (core->hasIdentity() && core->getNumChapters(course, lesson) >= 1)
        _showCourseExtras(course);
    else
        _showWebPageOrMessage(core->getCourseUrl(course));
}

void MainWindow::switchToChapter(int course, int lesson, int chapter, bool play)
{
    currentCourseIndex = course;
    currentLessonIndex = lesson;
    currentChapterIndex = chapter;
    if (!_selectTreeRow(firstCourseItemIndex + course, lesson, chapter))
        return;

    const auto id = core->getMovieId(course, lesson, chapter);
    // A chapter whose movie is not downloaded shows its course's extras instead of the movie.
    if (core->isMovieFileAvailable(id))
        _showMovie(id, play);
    else
        _showCourseExtras(course);
}

void MainWindow::openManual()
{
    // Language 0 picks the first file name, and any other language picks the second.
    const auto name = PreferencesManager::getInstance()->getLanguage() == 0 ? "Manuale Orvex-Player.pdf"
                                                                            : "Orvex-Player Manual.pdf";
    const auto manual = SharedRes::getInstance()->getCommonDataDirectory().getChildFile(name);

    // The desktop answers later: a manual that is missing, or that no program
    // on the computer opens, is told in a box while the window still exists.
    DesktopActions::getCurrent().openDocument(
        manual,
        [window = juce::Component::SafePointer<MainWindow>(this), manual](DesktopActions::Failure failure)
        {
            // The window was closed before the desktop answered, so there is nothing left to show
            // the box in.
            if (window == nullptr)
                return;

            // Every failure other than a missing file is reported as having no program to open it.
            const auto text = failure == DesktopActions::Failure::missing
                                  ? TRANS("The manual could not be opened because its file is missing:")
                                  : TRANS("No program on this computer could open the manual:");
            ModalDialogs::getCurrent().showMessageBox(ModalDialogs::Icon::warning, TRANS("Error"),
                                                      text + "\n" + manual.getFullPathName(), TRANS("OK"),
                                                      window.getComponent());
        });
}

void MainWindow::_showCourseExtras(int course)
{
    // A course without partners falls back to its cover, and currentExtra keeps the cover for the
    // courses that follow.
    if (currentExtra == partners && !core->hasCoursePartners(course))
        currentExtra = cover;
    _showExtra(core->getCourseId(course), currentExtra);
}

void MainWindow::_showWebPageOrMessage(const juce::URL& address)
{
    // The maintenance flag only chooses which message shows while the window is offline.
    if (online)
        _showAndPointBrowser(address, false);
    else
        _showMessagePanel(maintenance ? maintenanceText : offlineText, messageFontHeight, messageWidth,
                          messageHeight);
}

juce::String MainWindow::_getRequestHeader() const
{
    // Gives, for example, "<name> v<version> UID=0" while no identity is held.
    return "X-Orvex-Customuseragent: " + juce::String(ApplicationConstants::s_programName) + " v" +
           ApplicationConstants::s_programVersion + " UID=" + (core->hasIdentity() ? core->getUserId() : "0");
}

void MainWindow::_setVisible(std::initializer_list<const char*> paths, bool visible)
{
    // A path that names no component is skipped.
    for (auto* path : paths)
        if (auto* component = _getComponent(path))
            component->setVisible(visible);
}

void MainWindow::_showView(View view)
{
    // Every view counts, so that a movie still settling before it shows
    // gives way to whatever the user chose after it.
    ++viewsShown;

    // The movie stops before anything else shows; the browser stops unless a
    // new address is about to replace its page.
    if (view != View::movie)
        _hideAndStopMovie();
    if (view != View::web)
        browser->stop();

    // Every listed panel is hidden except the one paired with the view.
    static constexpr std::pair<View, const char*> panels[] = {{View::web, "webPanel"},
                                                              {View::image, "imagePanel"},
                                                              {View::movie, "moviePanel"},
                                                              {View::message, "messagePanel"},
                                                              {View::downloads, "downloadPanel"},
                                                              {View::preferences, "preferencesPanel"}};

    // The extras controls show only when the view asks for them, after this.
    _setVisible({"bottomPanel/extrasControlsPanel"}, false);
    // All panels are set on every call, so whatever was visible before does not matter. A panel
    // that is missing is skipped.
    for (const auto& [panelView, path] : panels)
        _setVisible({path}, panelView == view);
}

void MainWindow::_showAndPointBrowser(const juce::URL& address, bool showExtrasControls)
{
    _showView(View::web);
    // The header goes with this request only.
    const juce::StringArray headers{_getRequestHeader()};
    // The address may carry the sign-in digest: it is handed to the browser only, never logged.
    browser->goToURL(address.toString(true), &headers, nullptr);
    // Set after _showView, which has just hidden these controls.
    _setVisible({"bottomPanel/extrasControlsPanel"}, showExtrasControls);
}

void MainWindow::_showDownloads()
{
    _showView(View::downloads);
}

void MainWindow::_showPreferences()
{
    _showView(View::preferences);
}

void MainWindow::_showExtra(const juce::String& courseId, Extra extra)
{
    if (extra == cover || extra == credits)
    {
        // Decoded by the engine's checked decoder: the files came from the server.
        _showImage(extra == cover ? core->getCourseCover(courseId) : core->getCourseCredits(courseId), true);
    }
    else if (extra == partners)
    {
        const auto folder = core->getCoursePartnersContentDirectory(courseId);
        const auto index = folder.getChildFile("index.html");

        // A default File means the engine holds no folder for the course.
        if (folder == juce::File() || !index.existsAsFile())
        {
            _showMessagePanel("Partners section unavailable for this course", messageFontHeight, messageWidth,
                              messageHeight);
            return;
        }

        // Spaces become %20 so that the path forms a file URL.
        _showAndPointBrowser(juce::URL("file://" + index.getFullPathName().replace(" ", "%20")), true);
    }

    // Also runs for cover and credits. The early return above leaves the controls hidden when the
    // partners page is unavailable.
    _updateExtrasControls();
}

void MainWindow::_showImage(const juce::Image& image, bool showExtrasControls)
{
    _showView(View::image);

    // Images compare by their shared pixel data, so an image already on show is not set again or
    // repainted.
    if (imagePanel->getImage() != image)
    {
        imagePanel->setImage(image, juce::RectanglePlacement::centred);
        imagePanel->repaint();
    }

    _setVisible({"bottomPanel/extrasControlsPanel"}, showExtrasControls);
}

void MainWindow::_updateExtrasControls()
{
    // Indexed by currentExtra, so the values cover, credits and partners must be 0, 1 and 2 in
    // that order.
    const char* names[] = {"coverButton", "creditsButton", "partnersButton"};
    if (auto* button = _getComponent<juce::Button>("bottomPanel/extrasControlsPanel/" +
                                                   juce::String(names[(int)currentExtra])))
        button->setToggleState(true, juce::dontSendNotification);

    // With no current course the partners button is hidden.
    const bool partnersShown = currentCourseIndex >= 0 && core->hasCoursePartners(currentCourseIndex);

    if (auto* button = _getComponent<juce::Button>("bottomPanel/extrasControlsPanel/partnersButton"))
        button->setVisible(partnersShown);

    if (auto* button = _getComponent<juce::Button>("bottomPanel/extrasControlsPanel/creditsButton"))
    {
        // While partners shows, the credits button is joined on its right to the partners button.
        // Otherwise that edge is cleared and credits closes the group.
        auto edges = button->getConnectedEdgeFlags();
        edges = partnersShown ? (edges | juce::Button::ConnectedOnRight)
                              : (edges & ~juce::Button::ConnectedOnRight);
        button->setConnectedEdges(edges);
    }
}

void MainWindow::_showMessagePanel(const juce::String& text, float fontHeight, int labelWidth,
                                   int labelHeight)
{
    _showView(View::message);

    if (auto* label = _getComponent<juce::Label>("messagePanel/messageLabel"))
    {
        // Only the height changes; the label keeps the rest of its font.
        label->setFont(label->getFont().withHeight(fontHeight));
        label->setText(text, juce::dontSendNotification);
        // The size must be set before resized() places the label in the middle.
        label->setSize(labelWidth, labelHeight);
    }

    // Centres the label.
    resized();
}
