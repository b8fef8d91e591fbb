#pragma once

#include "../BenchCatalog.h"
#include "../BenchSmoke.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"
#include "platform/InMemoryCredentialStore.h"
#include "support/QuietStartupPrompts.h"
#include "ui/MainWindow.h"

#include <memory>

// The real main window, shown on the display, with a large catalog installed
// as the program installs one ("cc"): 1,000 courses of 4 lessons of 5
// chapters (20,000 chapters), one in ten on this computer, a third of those
// favourites; online and signed in, so that the rows show every icon. Made
// once per process and shared by the window benchmarks.
class BenchWindow
{
public:
    static inline const int numCourses = benchSize(1000, 20);
    static inline const int numChapters = benchSize(20000, 400);

    // The program's window with what the benchmarks drive made reachable.
    class Window : public MainWindow
    {
    public:
        using MainWindow::_getComponent;
        using MainWindow::_updateDownloadList;
        using MainWindow::_updateTreeView;
        using MainWindow::MainWindow;
        using MainWindow::movieComponent;
        using MainWindow::online;
        using MainWindow::treeView;

        // The benchmarks install the catalog themselves; no refresh thread runs.
        bool _startupCatalogInitialisation() override { return false; }
        void _requestQuit() override {}
    };

    ~BenchWindow();

    // Gives the process a home of its own in a new temporary folder, so
    // that the window's data folders, its preferences and the test-site file
    // never touch the user's; made before the window, removed by the caller.
    static juce::File useTemporaryHome(const juce::String& name);

    static BenchWindow& get();
    // Closes the window and the engine; called before the toolkit goes.
    static void release();

    Window& window() { return *mainWindow; }
    Core& core() { return *engine; }

    // Opens the first three courses and every lesson in them, selects a
    // chapter of the second (one not on this computer: its course's cover shows) and scrolls so that the open
    // courses' last rows and the closed courses after them fill the view.
    void openThreeCourses();

    // Lists `count` chapters that are not on this computer for download: as
    // the server never answers, the first keeps trying and the others wait.
    void fillDownloadList(int count);

    // Delivers every message posted so far (layout, repaints requested).
    static void deliverPosted();

    // The tree view painted into an image of its size, all visible rows.
    juce::Image paintTree();

private:
    BenchWindow();

    // No box ever waits for an answer: each is closed at once (Cancel, No).
    class ClosedDialogs : public ModalDialogs
    {
    public:
        ClosedDialogs() { ModalDialogs::setCurrent(this); }
        ~ClosedDialogs() override { ModalDialogs::setCurrent(nullptr); }
        void showMessageBox(Icon, const juce::String&, const juce::String&, const juce::String&,
                            juce::Component*) override
        {
        }
        bool showOkCancelBox(Icon, const juce::String&, const juce::String&, const juce::String&,
                             const juce::String&, juce::Component*) override
        {
            return false;
        }
        int showYesNoCancelBox(Icon, const juce::String&, const juce::String&, const juce::String&,
                               const juce::String&, const juce::String&, juce::Component*) override
        {
            return cancelChosen;
        }
        int showMenu(const juce::PopupMenu&) override { return 0; }
    };

    QuietStartupPrompts prompts;
    ClosedDialogs dialogs;
    BenchCatalog catalog;
    InMemoryCredentialStore credentials;
    std::unique_ptr<Core> engine;
    std::unique_ptr<Window> mainWindow;

    static std::unique_ptr<BenchWindow> instance;

    JUCE_DECLARE_NON_COPYABLE(BenchWindow)
};
