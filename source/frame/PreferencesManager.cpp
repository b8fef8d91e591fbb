/*
 * Keeps the program's lasting settings as fields of one shared instance and mirrors them into a
 * PreferencesFile. The constructor sets defaults from the main display and the system language.
 * connectToFile then loads each key, writing the field's value back when the key is missing or
 * unusable, while the password digest goes through a credential store instead of the file. Setters
 * change the field and the file's value together, then save at once or leave the save pending. The
 * destructor writes the file one last time; setters called before connectToFile change only the
 * fields.
 */
#include "frame/PreferencesManager.h"

#include "zt/Singleton.h"

#include "engine/LeftoverFiles.h"
#include "frame/ApplicationConstants.h"
#include "frame/PreferencesFile.h"
#include "frame/SharedRes.h"
#include "platform/SecretServiceCredentialStore.h"
#include "zt/SystemLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

std::atomic<PreferencesManager*> PreferencesManager::_singletonInstance{nullptr};
juce::CriticalSection PreferencesManager::_singletonLock;
bool PreferencesManager::_constructionUnderWay = false;

namespace
{
// Key names as the file stores them, several unlike the field names: renaming one would leave an
// existing file's value unread, and the default would be written in its place.
const juce::String s_keyWindowStartupWidth("editorStartupWidth");
const juce::String s_keyWindowStartupHeight("editorStartupHeight");
const juce::String s_keyMaximiseWindowAtStartup("maximiseWindowAtStartup");
const juce::String s_keyStartupUsername("startupUsername");
const juce::String s_keyStartupPasswordHash("startupPasswordHash");
const juce::String s_keyStartupUserId("startupUserId");
const juce::String s_keyStartupSidebarSize("startupSidebarSize");
const juce::String s_keyStartupSidebarVisibility("startupSidebarVisibility");
const juce::String s_keyLanguage("language");
const juce::String s_keyMoviesRootDirectory("moviesRootDirectory");
const juce::String s_keyUnfinishedMoveDirectory("unfinishedMoveDirectory");
const juce::String s_keyLoggingEnabled("loggingEnabled");

// Upper bounds of the default window size; a smaller display area gives its own size instead.
constexpr int maximumDefaultWindowWidth = 1030;
constexpr int maximumDefaultWindowHeight = 600;

// Set by setCredentialStore and read only in connectToFile, so a change affects only later
// connections; never deleted here.
CredentialStore* injectedCredentialStore = nullptr;

// The main display's user area, or an empty one when there is no display.
juce::Rectangle<int> getMainDisplayUserArea()
{
    // With no DISPLAY named the toolkit would open ":0.0", which may be
    // another session's screen: without one, ask nothing.
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        return {};

    // The primary display may be null, which also gives an empty area.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return {};
}

// How a value reads from its text in the file; false when the text cannot be used.
bool parsePropertyText(const juce::String& text, int& value)
{
    // Every text is accepted: one without a leading number reads as 0, so a garbled width becomes
    // 0 rather than keeping the default.
    value = text.getIntValue();
    return true;
}

bool parsePropertyText(const juce::String& text, bool& value)
{
    // Any nonzero number reads as true, so "1" and "5" both give true, and text with no number
    // gives false.
    value = text.getIntValue() != 0;
    return true;
}

bool parsePropertyText(const juce::String& text, juce::String& value)
{
    value = text;
    return true;
}

bool parsePropertyText(const juce::String& text, juce::File& value)
{
    // Only a full path names a folder: an empty or relative one would depend
    // on whatever the current folder happens to be.
    if (!text.startsWithChar('/'))
        return false;

    value = juce::File(text);
    return true;
}

juce::var toPropertyValue(int value)
{
    return value;
}

juce::var toPropertyValue(bool value)
{
    return value;
}

juce::var toPropertyValue(const juce::String& value)
{
    return value;
}

juce::var toPropertyValue(const juce::File& value)
{
    // A folder is stored as its full path, the form the juce::File parser above accepts back.
    return value.getFullPathName();
}

// Saves once more, then lets the file go.
void saveAndClose(std::unique_ptr<PreferencesFile>& properties, bool always)
{
    // With no file connected, as in a destructor that runs before connectToFile, nothing is
    // written.
    if (properties == nullptr)
        return;

    // The destructor passes true so the file is rewritten even with nothing pending; switching
    // files writes only pending values.
    if (always)
        properties->save();
    else
        properties->saveIfNeeded();

    // The PreferencesFile is deleted here, so propertiesFile stays null until the caller assigns a
    // new one.
    properties.reset();
}
} // namespace

PreferencesManager* PreferencesManager::getInstance()
{
    return zt::getOrCreateSingleton(_singletonInstance, _singletonLock, _constructionUnderWay,
                                    [] { return new PreferencesManager(); });
}

void PreferencesManager::deleteInstance()
{
    zt::deleteSingleton(_singletonInstance, _singletonLock);
}

void PreferencesManager::setCredentialStore(CredentialStore* store)
{
    injectedCredentialStore = store;
}

PreferencesManager::PreferencesManager()
{
    const auto area = getMainDisplayUserArea();
    // For a 1366 by 768 area the width is min(1366, 1030) = 1030 and the height min(768, 600) =
    // 600; with no display both take the maximums.
    startupWindowWidth =
        area.isEmpty() ? maximumDefaultWindowWidth : juce::jmin(area.getWidth(), maximumDefaultWindowWidth);
    startupWindowHeight = area.isEmpty() ? maximumDefaultWindowHeight
                                         : juce::jmin(area.getHeight(), maximumDefaultWindowHeight);

    // Any system language starting with "it", in either case, gives italian; every other one, the
    // empty one included, gives english.
    language = zt::getSystemLanguage().startsWithIgnoreCase("it") ? italian : english;

    // Without the shared resources the movies folder stays juce::File().
    if (const auto* shared = SharedRes::getInstance())
        moviesRootDirectory = shared->getApplicationDataDirectory();
}

PreferencesManager::~PreferencesManager()
{
    saveAndClose(propertiesFile, true);

    PreferencesManager* self = this;
    // The pointer is cleared only while it still holds this object, so destroying an instance that
    // is not the registered one leaves the registered pointer alone.
    _singletonInstance.compare_exchange_strong(self, nullptr);
}

void PreferencesManager::connectToFile(const juce::File* file, bool notify)
{
    if (file == nullptr)
        return;

    // A save that a kill cut short leaves its temporary file beside the file.
    LeftoverFiles::removeFor(*file);

    // The previous file writes what it holds pending before this one loads.
    saveAndClose(propertiesFile, false);
    // Fields are untouched until the loads below run.
    propertiesFile = std::make_unique<PreferencesFile>(*file);

    if (propertiesFile->wasDamaged())
        juce::Logger::writeToLog("preferences file damaged, keeping what could be read: " +
                                 file->getFullPathName());

    // The credential store is chosen anew on each connection; the Secret Service one is given this
    // file's full path.
    ownCredentialStore.reset();
    credentialStore = injectedCredentialStore;

    if (credentialStore == nullptr)
    {
        ownCredentialStore = std::make_unique<SecretServiceCredentialStore>(file->getFullPathName());
        credentialStore = ownCredentialStore.get();
    }

    // A value the file lacks keeps its default; the whole file is written
    // anew at the next save.
    bool changed = false;
    // The |= operator does not short-circuit, so every load runs, and each missing key gets its
    // default written even after an earlier value changed.
    changed |= internal_loadProperty(startupWindowWidth, s_keyWindowStartupWidth);
    changed |= internal_loadProperty(startupWindowHeight, s_keyWindowStartupHeight);
    changed |= internal_loadProperty(maximiseWindowAtStartup, s_keyMaximiseWindowAtStartup);
    changed |= internal_loadProperty(startupUsername, s_keyStartupUsername);
    // Needs credentialStore set just above; it may save the file at once.
    changed |= internal_loadPasswordHash();
    changed |= internal_loadProperty(startupUserId, s_keyStartupUserId);
    changed |= internal_loadProperty(startupSidePanelSize, s_keyStartupSidebarSize);
    changed |= internal_loadProperty(startupSidePanelVisibility, s_keyStartupSidebarVisibility);

    // The atomic cannot bind to the template's T&, so the language goes through a plain int copy
    // and is stored back once.
    int loadedLanguage = language.load();
    changed |= internal_loadProperty(loadedLanguage, s_keyLanguage);
    language = loadedLanguage;

    changed |= internal_loadProperty(moviesRootDirectory, s_keyMoviesRootDirectory);
    // In the file only while a move is unfinished: read by the start-up, which finishes it.
    unfinishedMoveDirectory = juce::File();
    // A missing key is not written back, and a missing or relative path leaves the folder empty
    // without counting as a change.
    parsePropertyText(propertiesFile->getValue(s_keyUnfinishedMoveDirectory), unfinishedMoveDirectory);
    changed |= internal_loadProperty(loggingEnabled, s_keyLoggingEnabled);

    // The file keeps a narrower width until the side panel is next resized.
    startupSidePanelSize = juce::jmax(startupSidePanelSize, minimumSidePanelSize);

    if (changed && notify)
        sendActionMessage(ApplicationConstants::s_actionPreferencesChanged);
}

template <typename T> bool PreferencesManager::internal_loadProperty(T& field, const juce::String& key)
{
    // Parsing into a copy leaves the field untouched when the text is rejected.
    T value = field;

    if (!propertiesFile->containsKey(key) || !parsePropertyText(propertiesFile->getValue(key), value))
    {
        // Writing the field's own value repairs the file; for example a relative "movies" folder
        // is replaced by the default full path, pending the next save.
        propertiesFile->setValue(key, toPropertyValue(field));
        return false;
    }

    // Equal values count as no change, so connectToFile sends no message for them.
    if (value == field)
        return false;

    field = value;
    return true;
}

bool PreferencesManager::internal_loadPasswordHash()
{
    juce::String digest;

    if (propertiesFile->containsKey(s_keyStartupPasswordHash))
    {
        // A file from an older version: the digest moves to the credential
        // store and leaves the plain file at once, even when the store can
        // only keep it in memory.
        digest = propertiesFile->getValue(s_keyStartupPasswordHash);

        // An empty digest in the file clears the store rather than storing an empty secret.
        if (digest.isEmpty())
            credentialStore->remove();
        else
            credentialStore->store(digest);

        propertiesFile->removeValue(s_keyStartupPasswordHash);
        // This save writes every value, including the defaults that earlier loads in connectToFile
        // have just set.
        propertiesFile->save();
    }
    else
    {
        digest = credentialStore->load();

        // With nothing stored the field is kept, so a digest set before connecting survives.
        if (digest.isEmpty())
            return false;
    }

    if (digest == startupPasswordHash)
        return false;

    startupPasswordHash = digest;
    return true;
}

template <typename T>
void PreferencesManager::internal_setProperty(T& field, const T& value, const juce::String& key, bool save)
{
    // Equal values write nothing, so repeated calls while dragging do not touch the file.
    if (value == field)
        return;

    field = value;

    // Before connectToFile only the field changes; connecting later replaces it with the file's
    // value when the file holds a usable one.
    if (propertiesFile == nullptr)
        return;

    propertiesFile->setValue(key, toPropertyValue(value));

    // saveIfNeeded writes only when the setValue above left a value pending.
    if (save)
        propertiesFile->saveIfNeeded();
}

void PreferencesManager::setStartupWindowSize(int width, int height)
{
    // These reach the disk at the next saving setter or in the destructor.
    internal_setProperty(startupWindowWidth, width, s_keyWindowStartupWidth, false);
    internal_setProperty(startupWindowHeight, height, s_keyWindowStartupHeight, false);
}

void PreferencesManager::setStartupMaximiseWindow(bool shouldMaximise)
{
    internal_setProperty(maximiseWindowAtStartup, shouldMaximise, s_keyMaximiseWindowAtStartup, true);
}

void PreferencesManager::setStartupCredentials(const juce::String& username, const juce::String& passwordHash)
{
    internal_setProperty(startupUsername, username, s_keyStartupUsername, true);

    // The username goes to the file; the digest goes only to the credential store, never to the
    // file.
    if (passwordHash == startupPasswordHash)
        return;

    startupPasswordHash = passwordHash;

    // Not connected yet: the digest stays in memory, and connectToFile keeps it when the store
    // holds none.
    if (credentialStore == nullptr)
        return;

    if (passwordHash.isEmpty())
        credentialStore->remove();
    else
        credentialStore->store(passwordHash);
}

void PreferencesManager::setStartupUserId(const juce::String& userId)
{
    internal_setProperty(startupUserId, userId, s_keyStartupUserId, true);
}

void PreferencesManager::setStartupSidePanelSize(int size)
{
    internal_setProperty(startupSidePanelSize, size, s_keyStartupSidebarSize, false);
}

void PreferencesManager::setStartupSidePanelVisibility(bool isVisible)
{
    internal_setProperty(startupSidePanelVisibility, isVisible, s_keyStartupSidebarVisibility, true);
}

void PreferencesManager::setLanguage(int newLanguage)
{
    if (newLanguage == language.load())
        return;

    language = newLanguage;

    if (propertiesFile == nullptr)
        return;

    // The atomic field cannot go through internal_setProperty, so its steps are written out here.
    propertiesFile->setValue(s_keyLanguage, newLanguage);
    propertiesFile->saveIfNeeded();
}

void PreferencesManager::setMoviesRootDirectory(const juce::File& directory)
{
    internal_setProperty(moviesRootDirectory, directory, s_keyMoviesRootDirectory, true);
}

bool PreferencesManager::setMoviesRootDirectory(const juce::File& directory,
                                                const juce::File& unfinishedMoveDirectory_)
{
    // Returns true with no write when neither folder changed.
    if (directory == moviesRootDirectory && unfinishedMoveDirectory_ == unfinishedMoveDirectory)
        return true;

    // Not saved here, so the root and the unfinished-move folder reach the disk together in the
    // one save below.
    internal_setProperty(moviesRootDirectory, directory, s_keyMoviesRootDirectory, false);
    unfinishedMoveDirectory = unfinishedMoveDirectory_;

    if (propertiesFile == nullptr)
        return true;

    // An empty folder removes the key, so the file holds it only while a move is unfinished.
    if (unfinishedMoveDirectory == juce::File())
        propertiesFile->removeValue(s_keyUnfinishedMoveDirectory);
    else
        propertiesFile->setValue(s_keyUnfinishedMoveDirectory, toPropertyValue(unfinishedMoveDirectory));

    // False leaves both values pending for a later save.
    return propertiesFile->saveIfNeeded();
}

void PreferencesManager::setLoggingEnabled(bool shouldLog)
{
    internal_setProperty(loggingEnabled, shouldLog, s_keyLoggingEnabled, true);
}
