#pragma once

#include "ui/MarkerComponentListener.h"
#include "ui/TreeRowKeeper.h"
#include "zt/ComponentContainer.h"
#include "zt/TokenList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class BackgroundPanel;
class Catalog;
class CatalogUpdateThread;
class Core;
class EmbeddedWebBrowser;
class MarkerComponent;
class MovieComponent;

// The program's only window and the controller of every view. Its content is
// one component container named "content" in which every panel and control
// is registered under a "/"-separated path of component names
// ("bottomPanel/movieControlsPanel/positionSlider"); the views find their
// controls by these paths. The window listens to all its controls and to the
// engine's action messages, and owns the catalog refresh thread.
//
// The implementation is split by theme: MainWindow.cpp (construction and
// destruction), MainWindowLayout.cpp, MainWindowDispatch.cpp, and one file
// per view (Startup, Navigation, Playback, Markers, Tree, Downloads, Search,
// Preferences, Removal).
class MainWindow : public juce::DocumentWindow,
                   public juce::Button::Listener,
                   public juce::ActionListener,
                   public juce::Slider::Listener,
                   public juce::ComboBox::Listener,
                   public juce::TextEditor::Listener,
                   public juce::MultiTimer,
                   public MarkerComponentListener,
                   public juce::KeyListener,
                   public juce::FilenameComponentListener
{
public:
    // The catalog tree's tab filter; the values are compared as integers.
    enum TreeViewMode
    {
        allChapters = 0,          // tab "TUTORIALS"
        onlyFavoriteChapters = 1, // tab "FAVORITES"
        onlyOwnCourses = 2        // tab "MY TUTORIALS"
    };

    // The course extra chosen with the extras buttons.
    enum Extra
    {
        cover = 0,
        credits = 1,
        partners = 2
    };

    // The views of the main area, of which exactly one shows at a time.
    enum class View
    {
        web,
        image,
        movie,
        message,
        downloads,
        preferences
    };

    // Number of download rows, built once: the download list's limit.
    static constexpr int downloadRowCount = 1024;

    // The timer that refreshes the movie controls while a movie is on show.
    static constexpr int movieControlsTimerId = 1;

    // Builds the whole component tree; the window is not yet visible when it
    // returns. The engine is not owned and must outlive the window.
    MainWindow(const juce::String& title, Core* core);
    ~MainWindow() override;

    //==============================================================================
    // Window (MainWindowLayout.cpp)
    void resized() override;
    juce::BorderSize<int> getBorderThickness() override;
    void closeButtonPressed() override;
    void maximiseButtonPressed() override;
    void focusGained(FocusChangeType cause) override;

    // Listeners
    void buttonClicked(juce::Button* button) override;                  // MainWindowDispatch.cpp
    void sliderValueChanged(juce::Slider* slider) override;             // MainWindowPlayback.cpp
    void sliderDragStarted(juce::Slider* slider) override;              // MainWindowPlayback.cpp
    void sliderDragEnded(juce::Slider* slider) override;                // MainWindowPlayback.cpp
    void actionListenerCallback(const juce::String& message) override;  // MainWindowDispatch.cpp
    void comboBoxChanged(juce::ComboBox* comboBox) override;            // MainWindowPreferences.cpp
    void textEditorTextChanged(juce::TextEditor& editor) override;      // MainWindowSearch.cpp
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override; // MainWindowSearch.cpp
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override; // MainWindowSearch.cpp
    void textEditorFocusLost(juce::TextEditor& editor) override;        // MainWindowSearch.cpp
    void timerCallback(int timerId) override;                           // MainWindowPlayback.cpp
    void markerClicked(MarkerComponent* marker) override;               // MainWindowMarkers.cpp
    void markerDeleteTriggered(MarkerComponent* marker) override;       // MainWindowMarkers.cpp
    void markerRenameTriggered(MarkerComponent* marker) override;       // MainWindowMarkers.cpp
    using juce::DocumentWindow::keyPressed;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override; // Playback
    void filenameComponentChanged(juce::FilenameComponent* component) override; // MainWindowPreferences.cpp

    // Called by the catalog refresh thread while it holds the engine's write
    // lock: keeps the online and maintenance flags and installs a new catalog
    // (taking ownership of it) when there is one (MainWindowStartup.cpp).
    virtual void updateCatalogCallback(const Catalog* catalog, bool online, bool maintenance);

    //==============================================================================
    // Start-up catalog flow and sign-in (MainWindowStartup.cpp)
    // A copy: the refresh thread reads the digest while the flow may set it.
    juce::String getPasswordHash() const;
    bool isOnline() const { return online.load(); }

    // Navigation (MainWindowNavigation.cpp)
    void switchToHome(bool signIn);
    void switchToDownloads();
    void switchToPreferences();
    void switchToCourse(int course);
    void switchToLesson(int course, int lesson);
    void switchToChapter(int course, int lesson, int chapter, bool play);
    void openManual();

    // Playback (MainWindowPlayback.cpp)
    const juce::String& getMovieChapterId() const { return movieChapterId; }
    // "mm:ss" of the whole seconds; minutes go past two digits ("62:05").
    static juce::String formatMovieTime(double seconds);

    // Markers (MainWindowMarkers.cpp): where along the track a triangle for
    // the time goes, in whole pixels (a tie to the even one); 0 without a
    // positive duration.
    static int computeMarkerOffset(double time, double duration, int trackWidth);

    // Download list (MainWindowDownloads.cpp)
    bool appendDownload(int course, const juce::String& movieId, const juce::String& label);
    juce::String createDownloadLabel(int course, int lesson, int chapter) const;

    // Removal of downloaded chapters from this computer (MainWindowRemoval.cpp),
    // for the rows' menus of the catalog tree: each asks first.
    void removeChapterFiles(int course, int lesson, int chapter);
    void removeLessonFiles(int course, int lesson);
    void removeCourseFiles(int course);
    // After a chapter's files went: the player lets go of it when it is on show.
    void chapterFilesRemoved(const juce::String& movieId);

    // Catalog tree (MainWindowTree.cpp)
    void collapseAllItems();
    void setTreeViewMode(TreeViewMode mode);
    bool areAllChaptersListed() const { return treeViewMode == allChapters; }
    bool areOnlyFavoriteChaptersListed() const { return treeViewMode == onlyFavoriteChapters; }
    bool areOnlyOwnCoursesListed() const { return treeViewMode == onlyOwnCourses; }
    // Listed in the "MY TUTORIALS" tab.
    bool isOwnCourse(int course) const;
    // Held by a row of the tree while one of its handlers runs: no row that
    // a rebuild replaced is deleted meanwhile.
    TreeRowKeeper::RowInUse useTreeRow() { return TreeRowKeeper::RowInUse(*treeRows); }

    // Where a movie of the natural size goes in a panel of the panel size:
    // as large as fits, proportions kept, centred. Without a natural size or
    // without room it takes the whole panel.
    static juce::Rectangle<int> computeMovieBounds(int naturalWidth, int naturalHeight, int panelWidth,
                                                   int panelHeight);

protected:
    friend class ResizeBar;

    // The name of a repeated control: its kind and its row, joined as a token
    // list ("downloadRemove;12").
    static juce::String _getRowName(const juce::String& kind, int row);

    // The component registered at the path, or null (also when it is not a T).
    template <typename T = juce::Component> T* _getComponent(const juce::String& path) const
    {
        auto* node = content->getRoot().getContainedDescendant(path);
        return node != nullptr ? dynamic_cast<T*>(node->getComponent()) : nullptr;
    }

    // Layout (MainWindowLayout.cpp)
    void _updateLeftPanelVisibility();
    void _placeMovieComponent(int panelWidth, int panelHeight);
    void _placeDownloadRows(int panelWidth);

    // Dispatch (MainWindowDispatch.cpp)
    using Action = std::function<void(const zt::TokenList&)>;
    // The tables of what each engine message and each button name does.
    void _makeDispatchTables();
    void _updateInterface(const zt::TokenList& tokens);
    void _onEditorReady();
    void _onDownloadProgress(const juce::String& movieId);
    void _repaintTreeView();

    // Start-up catalog flow, sign-in and upgrade (MainWindowStartup.cpp)
    virtual bool _startupCatalogInitialisation();
    void _setPasswordHash(const juce::String& digest);
    // Asks the application to quit (tests record it instead).
    virtual void _requestQuit();
    // Whether the application is quitting: a box closed by a quit ends the
    // start-up there.
    static bool _isQuitting();
    // Downloads the new version, checks its length, keeps it and shows it in
    // the file manager for the user to install; nothing downloaded is run.
    void _runUpgrade(const juce::URL& address, juce::int64 expectedSize);
    // The kept file's extension: 1 to 8 letters and digits from the address, else "bin".
    static juce::String _getUpgradeExtension(const juce::URL& address);
    static juce::File _getUpgradeFolder();

    // Navigation and views (MainWindowNavigation.cpp)
    void _showAndPointBrowser(const juce::URL& address, bool showExtrasControls);
    void _showDownloads();
    void _showPreferences();
    void _showExtra(const juce::String& courseId, Extra extra);
    void _showImage(const juce::Image& image, bool showExtrasControls);
    void _updateExtrasControls();
    void _showMessagePanel(const juce::String& text, float fontHeight, int labelWidth, int labelHeight);
    // The tree row at the root's row, then the lesson's and chapter's (-1: stop
    // there), opening the rows above it; null when one is missing.
    juce::TreeViewItem* _findTreeRow(int rootRow, int lesson, int chapter);
    bool _selectTreeRow(int rootRow, int lesson, int chapter);
    void _showCourseExtras(int course);
    // The page when online, else the offline or maintenance text.
    void _showWebPageOrMessage(const juce::URL& address);
    // The one place that decides which view shows: its panel shows and every
    // other one is hidden, with the extras controls (a view that has them
    // shows them afterwards). Leaving the movie stops and closes it; any view
    // but the web page stops the browser; a movie still waiting to be shown
    // gives way.
    void _showView(View view);
    // "X-Orvex-Customuseragent: ..." with the catalog's user id, or 0.
    juce::String _getRequestHeader() const;
    void _setVisible(std::initializer_list<const char*> paths, bool visible);

    // Playback (MainWindowPlayback.cpp)
    void _onNextButtonClick();
    void _onPreviousButtonClick();
    void _updateMovieControls();
    void _onOriginalSizeButtonClick();
    void _loadCurrentMovieIfNeeded();
    void _showMovie(const juce::String& movieId, bool play);
    void _loadAndPlayCurrentMovie();
    void _hideAndStopMovie();
    // The movie component found that the movie cannot be played.
    void _onMovieError();
    // The next (previous) chapter of the course on show whose movie file is
    // present, wrapping around the course; false when there is none.
    bool _findSteppedChapter(bool forward, int& course, int& lesson, int& chapter) const;
    void _stepToChapter(bool forward);

    // Markers and search hits (MainWindowMarkers.cpp)
    void _onAddMarkerButtonClick();
    void _onRenameMarkerEvent(int markerIndex);
    void _updateMarkersAndSearchOccurrences();

    // Download list (MainWindowDownloads.cpp)
    void _onRemoveDownloadButtonClicked(int row);
    void _updateDownloadList();

    // Search section (MainWindowSearch.cpp)
    void _updateSearchSection();

    // Preferences panel (MainWindowPreferences.cpp)
    void _onBackupButtonClicked();
    void _onRestoreButtonClicked();
    void _updatePreferences();
    void _onCoursesLanguageChanged(juce::ComboBox& combo);
    void _onMoviesRootDirectoryChanged(juce::FilenameComponent& component);
    // Whether a download waits or runs (the engine's lock is held for the scan only).
    bool _isDownloadUnfinished() const;

    // Catalog tree (MainWindowTree.cpp)
    void _updateTreeView();

    //==============================================================================
    // Construction steps (MainWindow.cpp)
    void _buildSidePanel();
    void _buildMoviePanel();
    void _buildDownloadPanel();
    void _buildPreferencesPanel();
    void _buildWebPanel();
    void _buildMessagePanels();
    void _buildBottomPanel();
    // The stored window size within the main display's user area, centred there.
    juce::Rectangle<int> _chooseInitialBounds() const;

    // Registers the component in the content container; the container owns it from then on.
    template <typename T> T* _add(std::unique_ptr<T> component, bool visible, const juce::String& parentPath)
    {
        auto* raw = component.get();
        if (content->addContainedComponent(raw, visible, parentPath))
            component.release();
        else
            jassertfalse; // a duplicate name or unknown parent: the tree is wrong
        return raw;
    }

    //==============================================================================
    Core* core;
    std::unique_ptr<zt::ComponentContainer> content;
    int currentCourseIndex = -1;
    int currentLessonIndex = -1;
    int currentChapterIndex = -1;
    juce::String movieChapterId;
    // The views shown so far (_showView).
    int viewsShown = 0;
    // A box about a movie that failed to load is asked for or open: another
    // failure meanwhile (a double click loads the chapter twice) adds none.
    bool movieErrorBoxPending = false;
    MovieComponent* movieComponent = nullptr;
    juce::TreeView* treeView = nullptr;
    // The rows that rebuilds replaced, until nothing uses them (MainWindowTree.cpp).
    std::unique_ptr<TreeRowKeeper> treeRows;
    int homeItemIndex = -1;
    int downloadsItemIndex = -1;
    int preferencesItemIndex = -1;
    int firstCourseItemIndex = 0;
    EmbeddedWebBrowser* browser = nullptr;
    std::unique_ptr<zt::ComponentContainer> downloadList;
    // The controls of each download row, found once when they are built, and
    // the entry status the row was last set up for (-1: none yet), so that a
    // refresh touches only the rows whose entry changed (MainWindowDownloads.cpp).
    struct DownloadRow
    {
        juce::Label* label = nullptr;
        juce::ProgressBar* progress = nullptr;
        juce::Component* remove = nullptr;
        int shownStatus = -1;
    };
    std::vector<DownloadRow> downloadRows;
    double downloadProgress[downloadRowCount] = {};
    int maxNumDownloads = downloadRowCount;
    bool positionSliderDragging = false;
    bool playingBeforeDrag = false;
    juce::Array<MarkerComponent*> markerComponents;
    juce::Array<MarkerComponent*> searchOccurrenceComponents;
    juce::TooltipWindow tooltipWindow{nullptr, 200};
    BackgroundPanel* imagePanel = nullptr;
    int sidePanelSize;
    bool sidePanelVisible;
    float volume = 1.0f;
    juce::String passwordHash; // guarded by signInLock
    juce::CriticalSection signInLock;
    Extra currentExtra = cover;
    TreeViewMode treeViewMode = allChapters;
    // Written by the refresh thread, read on the message thread.
    std::atomic<bool> online{false};
    std::atomic<bool> maintenance{false};
    // Catalogs installed by this window with a "cc" message (either thread),
    // the "cc" messages handled so far, and how many of the first of them the
    // tree built by the ready step already shows (MainWindowDispatch.cpp).
    std::atomic<int> catalogChangesSent{0};
    int catalogChangesHandled = 0;
    int catalogChangesShownByTree = 0;
    std::unique_ptr<CatalogUpdateThread> catalogUpdateThread;
    // Made once by the constructor (MainWindowDispatch.cpp).
    std::map<juce::String, Action> messageActions;
    std::map<juce::String, Action> buttonActions;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
