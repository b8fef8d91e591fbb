/*
 * Builds the main window over a large generated catalog once per process and gives the window
 * benchmarks ways to drive it. get() creates the single instance on first use and release()
 * destroys it. The constructor points the server at a refused port, sets the credential store and
 * preferences, then creates the engine and window, installs the catalog, marks favourites and has
 * the tree rebuilt. The other methods open rows, fill the download list or paint the tree; most
 * end with deliverPosted, so posted layout and repaints have run before they return.
 */
#include "BenchWindow.h"

#include "engine/Catalog.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesManager.h"
#include "frame/SharedRes.h"

#include <atomic>

std::unique_ptr<BenchWindow> BenchWindow::instance;

BenchWindow& BenchWindow::get()
{
    if (instance == nullptr)
        instance.reset(new BenchWindow());
    return *instance;
}

void BenchWindow::release()
{
    instance.reset();
}

juce::File BenchWindow::useTemporaryHome(const juce::String& name)
{
    const auto home =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile(name, "", false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    return home;
}

// At full size this gives 20000 / 1000 / 4 = 5 chapters per lesson, with 2000 chapters on this
// computer.
BenchWindow::BenchWindow() : catalog(numChapters, numChapters / 10, 4, numChapters / numCourses / 4)
{
    // Nothing listens on port 9: whatever the window or a download asks of
    // the server is refused at once.
    SharedRes::getTestSiteOverrideFile().replaceWithText("http://127.0.0.1:9/");
    // The store stays set for the whole life of the engine and window; the destructor unsets it
    // only after both are gone.
    PreferencesManager::setCredentialStore(&credentials);
    Core::beforeFirstInstanceCreation();

    auto* preferences = PreferencesManager::getInstance();
    preferences->setLanguage(1);
    preferences->setMoviesRootDirectory(catalog.getUsersDirectory().getParentDirectory());

    engine = std::make_unique<Core>();
    mainWindow = std::make_unique<Window>(ApplicationConstants::s_programName, engine.get());
    mainWindow->setBounds(0, 0, 1280, 1000);
    mainWindow->setVisible(true);
    deliverPosted(); // the ready step: the users folder

    // The movie addresses are moved to port 9 too, so downloads are refused like every other
    // request. A failed parse or initialisation only asserts.
    const auto document = juce::parseXML(
        catalog.getText().replace("http://127.0.0.1:8765/movies/", "http://127.0.0.1:9/movies/"));
    auto installed = std::make_unique<Catalog>();
    if (document == nullptr || !installed->initialiseFromXml(*document, true, nullptr))
        jassertfalse;
    engine->setCatalog(installed.release(), false);

    // A third of the chapters on this computer are favourites.
    int onComputer = 0;
    for (int c = 0; c < engine->getNumCourses(); ++c)
        for (int l = 0; l < engine->getNumLessons(c); ++l)
            for (int ch = 0; ch < engine->getNumChapters(c, l); ++ch)
            {
                const auto id = engine->getMovieId(c, l, ch);
                // The counter advances only for chapters on this computer, so the 1st, 4th, 7th
                // and so on of those become favourites.
                if (engine->isMovieFileAvailable(id) && onComputer++ % 3 == 0)
                    engine->setFavorite(id, true, false);
            }

    // Installed as the program installs a catalog: "cc" rebuilds the tree.
    mainWindow->actionListenerCallback(ApplicationConstants::s_actionCatalogChanged);
    mainWindow->online = true;
    deliverPosted();
}

BenchWindow::~BenchWindow()
{
    // The window goes before the engine it was built on, and the shared teardown runs only after
    // both are gone.
    mainWindow.reset();
    engine.reset();
    Core::afterLastInstanceDestruction();
    SharedRes::getTestSiteOverrideFile().deleteFile();
    PreferencesManager::setCredentialStore(nullptr);
}

void BenchWindow::openThreeCourses()
{
    auto* root = mainWindow->treeView->getRootItem();
    // The course rows are the last ones under the root; with 1003 rows and 1000 courses, the first
    // course is row 3.
    const int first = root->getNumSubItems() - engine->getNumCourses();
    juce::TreeViewItem* selected = nullptr;

    for (int c = 0; c < 3; ++c)
    {
        auto* course = root->getSubItem(first + c);
        course->setOpen(true);
        for (int l = 0; l < course->getNumSubItems(); ++l)
            course->getSubItem(l)->setOpen(true);
        // In the second course, this picks the second chapter of the first lesson.
        if (c == 1)
            selected = course->getSubItem(0)->getSubItem(1);
    }

    if (selected != nullptr)
        selected->setSelected(true, true, juce::dontSendNotification);
    deliverPosted();

    // The third course's second half and the closed courses below it.
    const auto* third = root->getSubItem(first + 2);
    // Scrolls so that the third lesson of the third course is at the top of the view.
    mainWindow->treeView->getViewport()->setViewPosition(0,
                                                         third->getSubItem(2)->getItemPosition(false).getY());
    deliverPosted();
}

void BenchWindow::fillDownloadList(int count)
{
    // The window would refresh its list once per entry while the list fills.
    engine->removeActionListener(mainWindow.get());
    // Downloads already listed count towards `count`; chapters that appendDownload rejects add
    // nothing.
    int listed = engine->getNumDownloads();

    for (int c = 0; c < engine->getNumCourses() && listed < count; ++c)
        for (int l = 0; l < engine->getNumLessons(c) && listed < count; ++l)
            for (int ch = 0; ch < engine->getNumChapters(c, l) && listed < count; ++ch)
            {
                const auto id = engine->getMovieId(c, l, ch);
                if (!engine->isMovieFileAvailable(id) &&
                    engine->appendDownload(engine->getCourseId(c), id,
                                           mainWindow->createDownloadLabel(c, l, ch), false))
                    ++listed;
            }

    // Posted messages are delivered while the window is not listening, and only then is it added
    // back.
    deliverPosted();
    engine->addActionListener(mainWindow.get());
}

void BenchWindow::deliverPosted()
{
    // The queue is first in, first out: once this callback has run,
    // everything posted before it has been delivered.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    // Posted last, so it runs only after everything queued before it.
    juce::MessageManager::callAsync([reached] { reached->store(true); });

    while (!reached->load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
}

juce::Image BenchWindow::paintTree()
{
    auto& tree = *mainWindow->treeView;
    // The image starts cleared, so anything the tree leaves unpainted stays transparent.
    juce::Image image(juce::Image::ARGB, tree.getWidth(), tree.getHeight(), true);
    juce::Graphics g(image);
    tree.paintEntireComponent(g, false);
    return image;
}
