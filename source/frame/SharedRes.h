#pragma once

#include "zt/StuffRepository.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// What every part of the program needs once per process and that never
// changes after start-up: the data folders, the catalog address and the
// program's pictures, fonts and looks. Read-only once constructed, so any
// thread may read it.
class SharedRes : public zt::StuffRepository
{
public:
    // Index into the status-icon table that the catalog tree draws.
    enum IconId
    {
        downloadIcon = 0,
        playIcon = 1,
        pauseIcon = 3,
        updateAvailableIcon = 4,
        searchIcon = 5,
        removeIcon = 6,
        homeIcon = 7,
        folderIcon = 8,
        clearSearchIcon = 9,
        systemIcon = 10,
        helpIcon = 11,
        downloadingIcon = 12
    };

    static constexpr int numIcons = 13;

    // The instance, created on first use; null while it is being constructed.
    static SharedRes* getInstance();

    // The per-process tear-down.
    static void deleteInstance();

    ~SharedRes() override;

    const juce::File& getApplicationDataDirectory() const { return applicationDataDirectory; }
    const juce::File& getCommonDataDirectory() const { return commonDataDirectory; }
    const juce::URL& getCatalogUrl() const { return catalogUrl; }

    // False when the application data directory is not a folder the program
    // can write to; the program then tells the user and quits.
    bool isApplicationDataDirectoryUsable() const { return applicationDataDirectoryUsable; }

    // The icon for the id, or null for an id outside the table.
    juce::Drawable* getIcon(IconId id) const;

    // The server base address: the override file's trimmed content when it
    // holds an http or https address with a host, else the default; a final
    // "/" is appended when missing. `overrideUsed` tells whether the file was
    // taken and `overrideRefused` whether one was there but refused.
    static juce::String resolveBaseAddress(const juce::File& overrideFile, const juce::String& defaultAddress,
                                           bool& overrideUsed, bool& overrideRefused, juce::String& content);

    static juce::File getTestSiteOverrideFile();

private:
    SharedRes();

    // Makes sure the directory is a folder, asking to replace a file that
    // stands in its way. Returns true when the folder exists afterwards.
    static bool internal_prepareDirectory(const juce::File& directory);

    // Loads the built-in resource archive, builds the drawables made in code
    // and fills the icon table.
    void internal_loadResources();

    // Makes the application look "/custom" and the search field's look
    // "/searchEditor", drawing with the resources loaded before.
    void internal_createLookAndFeels();

    juce::File applicationDataDirectory;
    juce::File commonDataDirectory;
    juce::Array<juce::Drawable*> icons;
    juce::URL catalogUrl;
    bool applicationDataDirectoryUsable = false;

    static std::atomic<SharedRes*> _singletonInstance;
    static juce::CriticalSection _singletonLock;
    static bool _constructionUnderWay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SharedRes)
};
