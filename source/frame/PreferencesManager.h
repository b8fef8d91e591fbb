#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

class CredentialStore;
class PreferencesFile;

// The language of the courses the catalog is asked for, as the preferences
// hold it.
enum CoursesLanguage
{
    italian = 0,
    english = 1
};

// The settings that outlive a run: the window's start-up size and full-screen
// flag, the side panel, the stored sign-in, the courses language, the movies
// root folder and the logging flag. They live in "preferences.xml" (in the
// toolkit's XML properties layout), except the password digest, which lives
// in the desktop's credential store only.
//
// Loading the file sends "cp" when it changed a value; no setter sends
// anything.
class PreferencesManager : public juce::ActionBroadcaster
{
public:
    // The instance, created on first use; null while it is being constructed.
    static PreferencesManager* getInstance();

    // The per-process tear-down: deletes the instance, which writes the file.
    static void deleteInstance();

    // The store that instances connected from now on keep the digest in
    // (null: the desktop's Secret Service). The caller keeps ownership.
    static void setCredentialStore(CredentialStore* store);

    ~PreferencesManager() override;

    // Opens the properties file and loads every value from it (a null file
    // does nothing). With `notify`, sends "cp" once when a value changed.
    void connectToFile(const juce::File* file, bool notify);

    // Kept without writing the file: the window's layout calls it on every change.
    void setStartupWindowSize(int width, int height);
    void setStartupMaximiseWindow(bool shouldMaximise);
    void setStartupCredentials(const juce::String& username, const juce::String& passwordHash);
    void setStartupUserId(const juce::String& userId);
    // Kept without writing the file: the resize bar calls it while dragging.
    void setStartupSidePanelSize(int size);
    void setStartupSidePanelVisibility(bool isVisible);
    void setLanguage(int newLanguage);
    void setMoviesRootDirectory(const juce::File& directory);
    // The movies root folder together with the other folder of a move of the
    // chapters that has not ended (none: juce::File()), in one write, so that
    // a start after a kill knows both places. False when the file could not be
    // written (the values then stay pending).
    bool setMoviesRootDirectory(const juce::File& directory, const juce::File& unfinishedMoveDirectory);
    void setLoggingEnabled(bool shouldLog);

    int getStartupWindowWidth() const { return startupWindowWidth; }
    int getStartupWindowHeight() const { return startupWindowHeight; }
    bool shouldMaximiseWindowAtStartup() const { return maximiseWindowAtStartup; }
    int getStartupSidePanelSize() const { return startupSidePanelSize; }
    bool getStartupSidePanelVisibility() const { return startupSidePanelVisibility; }
    const juce::String& getStartupUsername() const { return startupUsername; }
    const juce::String& getStartupPasswordHash() const { return startupPasswordHash; }
    const juce::String& getStartupUserId() const { return startupUserId; }
    // Read by the catalog refresh thread too.
    int getLanguage() const { return language.load(); }
    const juce::File& getMoviesRootDirectory() const { return moviesRootDirectory; }
    const juce::File& getUnfinishedMoveDirectory() const { return unfinishedMoveDirectory; }
    bool isLoggingEnabled() const { return loggingEnabled; }

    // The side panel is never narrower than this once the file is loaded.
    static constexpr int minimumSidePanelSize = 291;

private:
    PreferencesManager();

    // Loads one key into its field; returns true when the field changed. A
    // key the file lacks, or holds in a form that cannot be used, gets the
    // field's value back (pending until the next save).
    template <typename T> bool internal_loadProperty(T& field, const juce::String& key);

    // Moves a digest found in the file into the credential store, or else
    // reads the stored one. Returns true when the field changed.
    bool internal_loadPasswordHash();

    // Sets the field and, when connected, the property; saves when asked.
    template <typename T>
    void internal_setProperty(T& field, const T& value, const juce::String& key, bool save);

    std::unique_ptr<PreferencesFile> propertiesFile;
    int startupWindowWidth;
    int startupWindowHeight;
    bool maximiseWindowAtStartup = false;
    int startupSidePanelSize = minimumSidePanelSize;
    bool startupSidePanelVisibility = true;
    juce::String startupUsername;
    juce::String startupPasswordHash;
    juce::String startupUserId;
    std::atomic<int> language;
    juce::File moviesRootDirectory;
    juce::File unfinishedMoveDirectory;
    bool loggingEnabled = false;

    // The store the digest goes to once connected: the injected one or ours.
    CredentialStore* credentialStore = nullptr;
    std::unique_ptr<CredentialStore> ownCredentialStore;

    static std::atomic<PreferencesManager*> _singletonInstance;
    static juce::CriticalSection _singletonLock;
    static bool _constructionUnderWay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PreferencesManager)
};
