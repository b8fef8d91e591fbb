// The start-up catalog flow with sign-in and the program upgrade, and the
// hand-over of a refreshed catalog from the refresh thread.
#include "ui/MainWindow.h"

#include "engine/CatalogRetrieval.h"
#include "engine/Core.h"
#include "frame/ApplicationConstants.h"
#include "frame/ModalDialogs.h"
#include "frame/PreferencesManager.h"
#include "platform/DesktopActions.h"
#include "platform/PrivateFolder.h"
#include "ui/CatalogUpdateThread.h"
#include "ui/DownloadTask.h"
#include "ui/WindowInputBlock.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
juce::String digestOf(const juce::String& password)
{
    const auto utf8 = password.toUTF8();
    return juce::MD5(utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
}

// Answers that say the sign-in itself is not usable: the user is asked again.
bool asksForCredentialsAgain(int result)
{
    return result == wrongCredentials || result == credentialsMissing;
}
} // namespace

juce::String MainWindow::getPasswordHash() const
{
    const juce::ScopedLock sl(signInLock);
    return passwordHash;
}

void MainWindow::_setPasswordHash(const juce::String& digest)
{
    const juce::ScopedLock sl(signInLock);
    passwordHash = digest;
}

void MainWindow::_requestQuit()
{
    juce::JUCEApplication::quit();
}

bool MainWindow::_isQuitting()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

void MainWindow::updateCatalogCallback(const Catalog* catalog, bool isOnline, bool isInMaintenance)
{
    online = isOnline;
    maintenance = isInMaintenance;

    if (catalog != nullptr && core->setCatalog(catalog, true))
        ++catalogChangesSent;
}

bool MainWindow::_startupCatalogInitialisation()
{
    // One flow at a time. Its boxes, its requests and a keyring prompt run
    // the message loop; meanwhile nothing in the window may start another
    // flow (the language) or act on the catalog this one is about to replace
    // (the tree's rows, the pages). The window goes on painting, and closing
    // it quits as always.
    const WindowInputBlock inputBlock(*this);

    auto* preferences = PreferencesManager::getInstance();
    const int language = preferences->getLanguage();
    juce::String storedUserId = preferences->getStartupUserId();
    juce::String username = preferences->getStartupUsername();
    _setPasswordHash(preferences->getStartupPasswordHash());

    std::unique_ptr<const Catalog> catalog;
    bool fromServer = false;
    bool inMaintenance = false;

    // A quit while a box of the flow was open ends the flow: nothing more is
    // asked of the server or the disk, nothing is installed, nothing started.
    auto endsForQuit = []
    {
        if (!_isQuitting())
            return false;

        juce::Logger::writeToLog("the program is quitting: the start-up ends here");
        return true;
    };

    // The local copy of the stored user (the anonymous one without a stored
    // user) when the server gave no catalog.
    auto readLocalCopy = [&](bool anonymous)
    {
        const juce::String what(anonymous ? "anon" : "user");
        juce::Logger::writeToLog("retrieving cached " + what + " catalog");
        catalog.reset();
        const auto result = CatalogRetrieval::_retrieveCatalog(
            false, language, anonymous ? juce::String() : storedUserId, {}, {}, true, nullptr, catalog);
        juce::Logger::writeToLog("cached " + what + " catalog retrieval result: " + juce::String(result));
        fromServer = false;
        if (result != catalogRetrieved)
            catalog.reset();
        return result;
    };

    for (;;)
    {
        juce::Logger::writeToLog("loop for \"" + storedUserId + "\" language: " + juce::String(language));

        if (username.isEmpty() || getPasswordHash().isEmpty())
        {
            juce::Logger::writeToLog("asking credentials");
            juce::String typedName, typedPassword;

            const bool signsIn = ModalDialogs::getCurrent().askForSignIn(
                TRANS("Login"), TRANS("Enter your Quillora credentials"), TRANS("Email"), TRANS("Password"),
                typedName, typedPassword, TRANS("OK"), TRANS("Skip"), this);

            if (endsForQuit())
                return false;

            if (!signsIn)
            {
                juce::Logger::writeToLog("skipped");
                juce::Logger::writeToLog("retrieving online anon catalog");
                const auto result =
                    CatalogRetrieval::_retrieveCatalog(true, language, {}, {}, {}, true, nullptr, catalog);
                juce::Logger::writeToLog("online anon catalog retrieval result: " + juce::String(result));
                inMaintenance = result == serverMaintenance;

                if (result == catalogRetrieved)
                {
                    fromServer = true;
                    break;
                }

                juce::Logger::writeToLog("online anon catalog retrieval failed");
                if (readLocalCopy(true) != catalogRetrieved)
                    juce::Logger::writeToLog("cached anon catalog retrieval failed");
                break;
            }

            username = typedName;
            _setPasswordHash(digestOf(typedPassword));
        }

        juce::Logger::writeToLog("retrieving online user catalog");
        catalog.reset();
        const auto result = CatalogRetrieval::_retrieveCatalog(true, language, {}, username,
                                                               getPasswordHash(), true, nullptr, catalog);
        juce::Logger::writeToLog("online user catalog retrieval result: " + juce::String(result));
        inMaintenance = result == serverMaintenance;

        if (result == catalogRetrieved && catalog != nullptr)
        {
            if (storedUserId.isNotEmpty() && storedUserId != catalog->getUserId())
            {
                // Another account than the one this computer's files belong to.
                catalog.reset();
                username.clear();
                _setPasswordHash({});
                continue;
            }

            storedUserId = catalog->getUserId();
            preferences->setStartupUserId(storedUserId);
            preferences->setStartupCredentials(username, getPasswordHash());
            fromServer = true;
            break;
        }

        if (asksForCredentialsAgain(result))
        {
            juce::Logger::writeToLog("wrong credentials");
            // A stored digest the server refuses is asked for again; the
            // stored one stays until a sign-in is accepted.
            _setPasswordHash({});
            continue;
        }

        // No response, maintenance, an answer that is no catalog, or a server
        // fault: the local copy.
        readLocalCopy(false);
        break;
    }

    // A quit while the keyring asked to keep the sign-in.
    if (endsForQuit())
        return false;

    if (catalog == nullptr)
    {
        if (inMaintenance)
            ModalDialogs::getCurrent().showMessageBox(
                ModalDialogs::Icon::none, TRANS("Server maintenance upon first launch"),
                TRANS("Upon first launch, the application needs to connect to the central server. "
                      "Unfortunately, the server is undergoing some maintenance at the moment, please retry "
                      "again later"),
                {}, this);
        else
            ModalDialogs::getCurrent().showMessageBox(
                ModalDialogs::Icon::none, TRANS("Connection missing upon first launch"),
                TRANS(
                    "Upon first launch, the application needs a working internet connection to download the "
                    "catalog of available courses"),
                {}, this);

        _requestQuit();
        return false;
    }

    if (fromServer &&
        catalog->getAvailableClientVersion().getDoubleValue() >
            juce::String(ApplicationConstants::s_programVersion).getDoubleValue() &&
        core->getNumDownloads() == 0)
    {
        const auto version = catalog->getAvailableClientVersion();
        if (ModalDialogs::getCurrent().showOkCancelBox(
                ModalDialogs::Icon::none, TRANS("New version available"),
                TRANS("A newer version (") + version +
                    TRANS(") of this program is available online. Do you want to download and install it"),
                TRANS("Yes"), TRANS("No"), this))
            _runUpgrade(catalog->getAvailableClientUrl(), catalog->getAvailableClientSize());

        if (endsForQuit())
            return false;
    }

    if (core->setCatalog(catalog.release(), true))
        ++catalogChangesSent;
    catalogUpdateThread->startThread();
    online = fromServer;
    maintenance = inMaintenance;
    return true;
}

juce::String MainWindow::_getUpgradeExtension(const juce::URL& address)
{
    // Only a short run of letters and digits names the kept file's type: the
    // address is the server's, and its text must not choose a path.
    const auto path = address.getSubPath();
    const auto extension = path.fromLastOccurrenceOf(".", false, false);

    if (extension.isEmpty() || extension.length() > 8 ||
        !extension.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        return "bin";

    return extension;
}

juce::File MainWindow::_getUpgradeFolder()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("orvex-upgrade");
}

void MainWindow::_runUpgrade(const juce::URL& address, juce::int64 expectedSize)
{
    // Every user of the computer shares the temporary folder: a folder or a
    // link that someone else put at the folder's name is not used.
    const auto folder = _getUpgradeFolder();
    const auto prepared = PrivateFolder::makeEmpty(folder);

    if (prepared != PrivateFolder::Outcome::ready)
    {
        const auto reason = prepared == PrivateFolder::Outcome::notOwn
                                ? TRANS("It is a link, or it belongs to another user.")
                                : TRANS("It could not be emptied or created.");
        ModalDialogs::getCurrent().showMessageBox(ModalDialogs::Icon::none, TRANS("Download error"),
                                                  TRANS("The folder for the new version cannot be used:") +
                                                      " \"" + folder.getFullPathName() + "\". " + reason,
                                                  {}, this);
        return;
    }

    const auto destination = folder.getChildFile("archive." + _getUpgradeExtension(address));
    DownloadTask task(TRANS("Downloading new version..."), destination, address, expectedSize);

    if (!task.runThread(juce::Thread::Priority::normal))
        return;

    if (task.hasError())
    {
        ModalDialogs::getCurrent().showMessageBox(
            ModalDialogs::Icon::none, TRANS("Download error"),
            TRANS("An error occurred while downloading the new version of this program"), {}, this);
        return;
    }

    // Nothing downloaded is run or unpacked: the user installs the package
    // by hand from the file manager.
    DesktopActions::getCurrent().revealFile(destination);
    ModalDialogs::getCurrent().showMessageBox(
        ModalDialogs::Icon::info, TRANS("New version downloaded"),
        TRANS("The new version was saved as") + " \"" + destination.getFullPathName() + "\". " +
            TRANS("Please install it by hand; the program will now close."),
        {}, this);
    _requestQuit();
}
