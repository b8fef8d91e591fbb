/*
 * Defines the values declared in the header. Each is a namespace-scope static built before main
 * runs, so code running during static initialisation in other units must not read them, because
 * the order between units is not fixed.
 */
#include "frame/ApplicationConstants.h"

const juce::String ApplicationConstants::s_programName("Orvex-Player");
const juce::String ApplicationConstants::s_programVersion("1.36");
const juce::String ApplicationConstants::s_companyDirectoryName("Quillora");
const juce::String ApplicationConstants::s_productDirectoryName("Orvex-Player");
// A bare file name; the update thread also builds its temporary index names from it (this name
// plus "-new", ending in ".tmp"), so changing it changes those too.
const juce::String ApplicationConstants::s_searchDatabaseFileName("data.dat");
const juce::Colour ApplicationConstants::s_backgroundColour(0xFFE6E9EC);

// Two letters each and no two alike, so the start of a report names exactly one action; "cd" is
// the one the index swap sends when the update thread's notify flag is set.
const juce::String ApplicationConstants::s_actionEditorCreated("ec");
const juce::String ApplicationConstants::s_actionEditorReady("er");
const juce::String ApplicationConstants::s_actionCatalogChanged("cc");
const juce::String ApplicationConstants::s_actionUsersDirectoryChanged("cu");
const juce::String ApplicationConstants::s_actionSearchDatabaseStateChanged("cd");
const juce::String ApplicationConstants::s_actionPreferencesChanged("cp");
const juce::String ApplicationConstants::s_actionMovieFilesRemoved("ca");
const juce::String ApplicationConstants::s_actionMovieDownloadListChanged("cl");
const juce::String ApplicationConstants::s_actionToBeSeenChanged("cs");
const juce::String ApplicationConstants::s_actionFavoriteChanged("cf");
const juce::String ApplicationConstants::s_actionMovieFilesRestored("fr");
const juce::String ApplicationConstants::s_actionMovieFileDownloadFinished("df");
const juce::String ApplicationConstants::s_actionMovieDownloadProgress("dp");
const juce::String ApplicationConstants::s_actionMarkersChanged("mc");
const juce::String ApplicationConstants::s_actionMarkerChanged("mm");
const juce::String ApplicationConstants::s_actionSearchCompleted("sc");
