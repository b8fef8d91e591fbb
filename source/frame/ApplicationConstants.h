/*
 * Declares the program's fixed strings and its one colour as static members of a class that cannot
 * be constructed, so they are reached only as ApplicationConstants:: names. The values live in the
 * matching source file; juce_graphics is included for juce::Colour.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's fixed vocabulary: names, folders, the search index file, the
// panel background and the two-letter action codes that every change report
// starts with.
class ApplicationConstants
{
public:
    // Deleted so that the class serves only as a scope for its members.
    ApplicationConstants() = delete;

    static const juce::String s_programName;
    static const juce::String s_programVersion;
    static const juce::String s_companyDirectoryName;
    static const juce::String s_productDirectoryName;
    // Only a name: callers join it to the application data folder, and the update thread writes
    // its new index beside it.
    static const juce::String s_searchDatabaseFileName;
    static const juce::Colour s_backgroundColour;

    // The action codes, in the same order as their definitions.
    static const juce::String s_actionEditorCreated;
    static const juce::String s_actionEditorReady;
    static const juce::String s_actionCatalogChanged;
    static const juce::String s_actionUsersDirectoryChanged;
    static const juce::String s_actionSearchDatabaseStateChanged;
    static const juce::String s_actionPreferencesChanged;
    static const juce::String s_actionMovieFilesRemoved;
    static const juce::String s_actionMovieDownloadListChanged;
    static const juce::String s_actionToBeSeenChanged;
    static const juce::String s_actionFavoriteChanged;
    static const juce::String s_actionMovieFilesRestored;
    static const juce::String s_actionMovieFileDownloadFinished;
    static const juce::String s_actionMovieDownloadProgress;
    static const juce::String s_actionMarkersChanged;
    static const juce::String s_actionMarkerChanged;
    static const juce::String s_actionSearchCompleted;
};
