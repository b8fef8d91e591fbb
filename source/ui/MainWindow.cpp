// The main window's construction and destruction: the whole component tree,
// the window's size and limits, and the order in which things are made and
// taken apart.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "engine/ThreadStop.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"
#include "platform/EmbeddedWebBrowser.h"
#include "platform/MovieComponent.h"
#include "platform/WindowSizeHints.h"
#include "ui/BackgroundPanel.h"
#include "ui/CatalogUpdateThread.h"
#include "ui/ResizeBar.h"
#include "zt/ProSlider.h"

namespace
{
constexpr int minimumWidth = 950;
constexpr int minimumHeight = 500;
constexpr int maximumSize = 10000;
constexpr int refreshThreadStopTimeoutMs = 10000;

SharedRes& resources()
{
    return *SharedRes::getInstance();
}

// The repository's typeface at the height; the toolkit's default typeface when it is missing.
juce::Font repositoryFont(const juce::String& name, float height)
{
    const auto& typeface = resources().getTypeface(name);
    return typeface != nullptr ? juce::Font(typeface).withHeight(height) : juce::Font(height);
}

// Normal and pressed images from the repository, drawn as they are.
void setButtonImages(juce::ImageButton& button, const juce::String& imageName)
{
    const auto transparent = juce::Colours::transparentWhite;
    button.setImages(false, false, true, resources().getImage(imageName + "-norm"), 1.0f, transparent,
                     juce::Image(), 1.0f, transparent, resources().getImage(imageName + "-down"), 1.0f,
                     transparent, 0.0f);
}

// Only the normal drawable; a missing one leaves the button without a picture.
void setButtonDrawable(juce::DrawableButton& button, const juce::String& key)
{
    if (auto* drawable = resources().getDrawable(key))
        button.setImages(drawable);
}

void setButtonBackground(juce::DrawableButton& button, juce::Colour colour)
{
    button.setColour(juce::DrawableButton::backgroundColourId, colour);
    button.setColour(juce::DrawableButton::backgroundOnColourId, colour);
}

std::unique_ptr<BackgroundPanel> makePanel(const juce::String& name)
{
    auto panel = std::make_unique<BackgroundPanel>(name);
    panel->setBackgroundColour(ApplicationConstants::s_backgroundColour);
    return panel;
}
} // namespace

MainWindow::MainWindow(const juce::String& title, Core* core_)
    : juce::DocumentWindow(title, juce::Colours::black, juce::DocumentWindow::allButtons, false), core(core_)
{
    auto* preferences = PreferencesManager::getInstance();
    sidePanelSize = preferences->getStartupSidePanelSize();
    sidePanelVisible = preferences->getStartupSidePanelVisibility();

    // The desktop's own title bar: the toolkit's drawn one asks X11 for window
    // manager properties that a display without a window manager lacks.
    setUsingNativeTitleBar(true);
    // The window manager keeps the user's resizing within the limits set
    // below only while the window's hints carry them.
    WindowSizeHints::keepLimitsAnnounced();
    addToDesktop();

    catalogUpdateThread = std::make_unique<CatalogUpdateThread>(this, core);
    _makeDispatchTables();

    content = std::make_unique<zt::ComponentContainer>("content", true, true);
    content->setInterceptsMouseClicks(false, true);
    content->addKeyListener(this);

    _buildSidePanel();
    _buildMoviePanel();
    _buildDownloadPanel();
    _buildPreferencesPanel();
    _buildWebPanel();
    _buildMessagePanels();
    _buildBottomPanel();

    // Chosen before the content is set: laying the content out stores the window's size.
    const auto bounds = _chooseInitialBounds();
    setContentNonOwned(content.get(), false);
    setBounds(bounds);

    setResizeLimits(minimumWidth, minimumHeight, maximumSize, maximumSize);
    setResizable(true, true);

    if (auto* custom = resources().getLookAndFeel("/custom"))
        juce::LookAndFeel::setDefaultLookAndFeel(custom);

    actionListenerCallback(ApplicationConstants::s_actionEditorCreated);
    core->addActionListener(this);
    // Delivered through the message loop once the window is shown: nothing is
    // fetched and no box opens while the window is being built.
    core->sendActionMessage(ApplicationConstants::s_actionEditorReady);
}

MainWindow::~MainWindow()
{
    if (treeView != nullptr)
        treeView->deleteRootItem();

    // Never killed: its request ends within about a second of the stop request.
    ThreadStop::stopAndWait(*catalogUpdateThread, refreshThreadStopTimeoutMs);
    stopTimer(movieControlsTimerId);

    core->removeActionListener(this);
    content->removeKeyListener(this);

    // The viewport only looks at the list; it is deleted here, once.
    if (auto* viewport = _getComponent<juce::Viewport>("downloadPanel/downloadViewport"))
        viewport->setViewedComponent(nullptr, false);
    downloadRows.clear();
    downloadList.reset();

    catalogUpdateThread.reset();
    clearContentComponent();
}

void MainWindow::_buildSidePanel()
{
    _add(std::make_unique<juce::Component>("leftPanel"), false, {});

    auto tree = std::make_unique<juce::TreeView>("treeView");
    tree->setRootItemVisible(false);
    tree->getViewport()->getVerticalScrollBar().setAutoHide(false);
    treeView = _add(std::move(tree), true, "leftPanel");
    treeRows = std::make_unique<TreeRowKeeper>(*treeView);

    _add(std::make_unique<ResizeBar>("resizeBar", this), false, {});
}

void MainWindow::_buildMoviePanel()
{
    _add(makePanel("moviePanel"), false, {});
    movieComponent = _add(std::make_unique<MovieComponent>(), true, "moviePanel");
    movieComponent->onError = [this] { _onMovieError(); };
    // A movie's size and duration are known a moment after it is loaded: the
    // picture and the markers along the position bar are placed again.
    movieComponent->onDurationOrSizeChanged = [this] { resized(); };
}

void MainWindow::_buildDownloadPanel()
{
    _add(makePanel("downloadPanel"), false, {});

    downloadList = std::make_unique<zt::ComponentContainer>("downloadList", true, true);

    // One picture shared by the 1024 remove buttons: a button keeps its own
    // copy of its drawable, and copying the vector drawing into every row
    // took longer than building all the rest of the window.
    std::unique_ptr<juce::DrawableImage> removePicture;
    if (auto* drawable = resources().getDrawable("/vector/process-stop"))
    {
        constexpr int side = 50; // twice the button's size, for sharp edges on dense screens
        juce::Image image(juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g(image);
            drawable->drawWithin(g, {0.0f, 0.0f, (float)side, (float)side}, juce::RectanglePlacement::centred,
                                 1.0f);
        }
        removePicture = std::make_unique<juce::DrawableImage>();
        removePicture->setImage(image);
    }

    downloadRows.resize(downloadRowCount);

    for (int i = 0; i < downloadRowCount; ++i)
    {
        auto* label = new juce::Label(_getRowName("downloadLabel", i));
        downloadList->addContainedComponent(label, true, {});

        auto* progress = new juce::ProgressBar(downloadProgress[i]);
        progress->setName(_getRowName("downloadProgress", i));
        downloadList->addContainedComponent(progress, true, {});

        auto* remove =
            new juce::DrawableButton(_getRowName("downloadRemove", i), juce::DrawableButton::ImageFitted);
        if (removePicture != nullptr)
            remove->setImages(removePicture.get());
        setButtonBackground(*remove, juce::Colours::transparentWhite);
        remove->addListener(this);
        downloadList->addContainedComponent(remove, true, {});

        downloadRows[(size_t)i] = {label, progress, remove};
    }

    auto clear = std::make_unique<juce::TextButton>("clearCompletedDownloadsButton");
    clear->setButtonText(TRANS("Clear completed"));
    clear->addListener(this);
    _add(std::move(clear), true, "downloadPanel");

    auto viewport = std::make_unique<juce::Viewport>("downloadViewport");
    viewport->setScrollBarsShown(true, false);
    // Not the viewport's to delete: the window owns the list.
    viewport->setViewedComponent(downloadList.get(), false);
    _add(std::move(viewport), true, "downloadPanel");
}

void MainWindow::_buildPreferencesPanel()
{
    const juce::String panel("preferencesPanel");
    _add(makePanel(panel), false, {});

    auto addLabel = [this, &panel](const char* name, const char* text, bool isSection)
    {
        auto label = std::make_unique<juce::Label>(name, TRANS(text));
        if (isSection)
            label->setFont(repositoryFont("Lucida Grande Bold", 18.0f));
        _add(std::move(label), true, panel);
    };

    auto addCombo = [this, &panel](const char* name, const char* first, const char* second)
    {
        auto combo = std::make_unique<juce::ComboBox>(name);
        combo->addItem(TRANS(first), 1);
        combo->addItem(TRANS(second), 2);
        combo->setEditableText(false);
        combo->addListener(this);
        _add(std::move(combo), true, panel);
    };

    auto addButton = [this, &panel](const char* name, const char* text)
    {
        auto button = std::make_unique<juce::TextButton>(name);
        button->setButtonText(TRANS(text));
        button->addListener(this);
        _add(std::move(button), true, panel);
    };

    addLabel("languageSectionLabel", "Language", true);
    addLabel("coursesLanguageLabel", "Tutorials language:", false);
    addCombo("coursesLanguageCombo", "Italian", "English");
    addLabel("storageSectionLabel", "Storage", true);
    addLabel("moviesRootDirectoryLabel", "Folder where to store video files:", false);

    auto folder =
        std::make_unique<juce::FilenameComponent>("moviesRootDirectoryComponent", juce::File(), false, true,
                                                  true, juce::String(), juce::String(), juce::String());
    folder->addListener(this);
    _add(std::move(folder), true, panel);

    addButton("resetMoviesRootToDefaultButton", "Reset to default location");
    addLabel("backupSectionLabel", "Backup", true);
    addButton("backupButton", "Tutorials backup");
    addButton("restoreButton", "Restore tutorials from backup");
    addLabel("loggingSectionLabel", "Monitoring", true);
    addLabel("loggingLabel", "Log operations to file:", false);
    addCombo("loggingCombo", "Enabled", "Disabled");
}

void MainWindow::_buildWebPanel()
{
    _add(std::make_unique<juce::Component>("webPanel"), true, {});
    browser = _add(std::make_unique<EmbeddedWebBrowser>(), true, "webPanel");
}

void MainWindow::_buildMessagePanels()
{
    imagePanel = _add(makePanel("imagePanel"), false, {});
    _add(makePanel("messagePanel"), false, {});
    _add(std::make_unique<juce::Label>("messageLabel", juce::String()), true, "messagePanel");
}

void MainWindow::_buildBottomPanel()
{
    const auto transparent = juce::Colours::transparentWhite;

    auto bottom = std::make_unique<juce::Component>("bottomPanel");
    bottom->setInterceptsMouseClicks(false, true);
    _add(std::move(bottom), true, {});

    auto toggle = std::make_unique<juce::ImageButton>("toggleLeftPanelButton");
    setButtonImages(*toggle, "toggletab");
    toggle->addShortcut(juce::KeyPress('h'));
    toggle->addListener(this);
    _add(std::move(toggle), true, "bottomPanel");

    // The search section.
    auto search = std::make_unique<juce::Component>("searchPanel");
    search->setInterceptsMouseClicks(false, true);
    _add(std::move(search), false, "bottomPanel");

    auto editor = std::make_unique<juce::TextEditor>("searchEditor");
    editor->setPasswordCharacter(0);
    editor->setColour(juce::TextEditor::backgroundColourId, transparent);
    if (auto* searchLook = resources().getLookAndFeel("/searchEditor"))
        editor->setLookAndFeel(searchLook);
    editor->setIndents(0, 0);
    editor->setBorder(juce::BorderSize<int>(4, 22, 1, 22));
    editor->addListener(this);
    _add(std::move(editor), true, "bottomPanel/searchPanel")->setOpaque(false);

    auto clearSearch =
        std::make_unique<juce::DrawableButton>("clearSearchButton", juce::DrawableButton::ImageFitted);
    setButtonDrawable(*clearSearch, "/vector/clear-search");
    setButtonBackground(*clearSearch, transparent);
    clearSearch->addListener(this);
    _add(std::move(clearSearch), true, "bottomPanel/searchPanel");

    auto result = std::make_unique<juce::Label>("searchResultLabel", juce::String());
    result->setFont(result->getFont().withHeight(13.0f));
    _add(std::move(result), true, "bottomPanel/searchPanel");

    // The course extras section.
    auto extras = std::make_unique<juce::Component>("extrasControlsPanel");
    extras->setInterceptsMouseClicks(false, true);
    _add(std::move(extras), false, "bottomPanel");

    auto addExtraButton = [this](const char* name, const char* drawable, int connectedEdges)
    {
        auto button =
            std::make_unique<juce::DrawableButton>(name, juce::DrawableButton::ImageOnButtonBackground);
        setButtonDrawable(*button, drawable);
        setButtonBackground(*button, juce::Colours::white);
        button->setEdgeIndent(5);
        button->setRadioGroupId(1);
        // The button of the extra on show is on, and only that one: the view sets it when it shows the
        // extra. A click that switched the state itself would also report the button it switched off as
        // clicked, and that extra would be shown first.
        button->setToggleable(true);
        button->setConnectedEdges(connectedEdges);
        button->addListener(this);
        _add(std::move(button), true, "bottomPanel/extrasControlsPanel");
    };

    addExtraButton("coverButton", "/vector/cover-icon", juce::Button::ConnectedOnRight);
    addExtraButton("creditsButton", "/vector/credits-icon",
                   juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addExtraButton("partnersButton", "/vector/partners-icon", juce::Button::ConnectedOnLeft);

    // The movie controls.
    const juce::String controls("bottomPanel/movieControlsPanel");
    auto movieControls = std::make_unique<juce::Component>("movieControlsPanel");
    movieControls->setInterceptsMouseClicks(false, true);
    _add(std::move(movieControls), false, "bottomPanel");

    auto addImageButton = [this, &controls](const char* name, const char* images,
                                            std::initializer_list<juce::KeyPress> shortcuts)
    {
        auto button = std::make_unique<juce::ImageButton>(name);
        if (images != nullptr)
            setButtonImages(*button, images);
        for (const auto& key : shortcuts)
            button->addShortcut(key);
        button->addListener(this);
        _add(std::move(button), true, controls);
    };

    auto addVolumeButton = [this, &controls, transparent](const char* name, const char* drawable)
    {
        auto button = std::make_unique<juce::DrawableButton>(name, juce::DrawableButton::ImageFitted);
        setButtonDrawable(*button, drawable);
        setButtonBackground(*button, transparent);
        button->addListener(this);
        _add(std::move(button), true, controls);
    };

    auto addSlider = [this, &controls](const char* name)
    {
        auto slider = std::make_unique<zt::ProSlider>(name);
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        slider->setRange(0.0, 1.0, 0.0);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        slider->addListener(this);
        _add(std::move(slider), true, controls);
    };

    const auto shifted = [](char letter) {
        return juce::KeyPress(letter, juce::ModifierKeys::shiftModifier,
                              (juce::juce_wchar)(letter - 'a' + 'A'));
    };

    addImageButton("playPauseButton", nullptr,
                   {juce::KeyPress(juce::KeyPress::spaceKey), juce::KeyPress('k')});
    addImageButton("nextButton", "next", {shifted('l')});
    addImageButton("forwardButton", "ffwd", {juce::KeyPress('l')});
    addImageButton("prevButton", "prev", {shifted('j')});
    addImageButton("backButton", "rwnd", {juce::KeyPress('j')});
    addVolumeButton("minVolumeButton", "/vector/min-volume");
    addVolumeButton("maxVolumeButton", "/vector/max-volume");
    addSlider("volumeSlider");
    addSlider("positionSlider");

    auto time = std::make_unique<juce::Label>("timeLabel", juce::String());
    time->setFont(repositoryFont("Lucida Grande Bold", 12.0f));
    time->setColour(juce::Label::textColourId, juce::Colour::greyLevel(0.2f));
    _add(std::move(time), true, controls);

    // "+" is not a shortcut here: a shortcut matches one key with exact
    // modifiers, and "+" needs Shift on some layouts and has a key of its own
    // on the keypad; the key handler takes it by the character typed.
    addImageButton("addMarkerButton", "marker", {juce::KeyPress('m')});
    addImageButton("originalSizeButton", "originalsize", {});
    addImageButton("favoriteToggleButton", nullptr, {});
}

juce::Rectangle<int> MainWindow::_chooseInitialBounds() const
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int>(0, 0, 1030, 600);
    const auto* preferences = PreferencesManager::getInstance();

    const int width = juce::jmin(preferences->getStartupWindowWidth(), area.getWidth());
    const int height = juce::jmin(preferences->getStartupWindowHeight(), area.getHeight());
    return {area.getX() + (area.getWidth() - width) / 2, area.getY() + (area.getHeight() - height) / 2, width,
            height};
}

juce::String MainWindow::_getRowName(const juce::String& kind, int row)
{
    zt::TokenList tokens;
    tokens.addToken(kind);
    tokens.addToken(row);
    return tokens.toString();
}
