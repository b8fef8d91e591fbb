/*
 * Checks that each application action code is a distinct two-letter lowercase string. It compares
 * the sixteen codes, joined in their listed order, against one expected string, then counts them
 * again once duplicates are removed.
 */
#include "frame/ApplicationConstants.h"

#include <gtest/gtest.h>

TEST(ApplicationConstants, ActionCodesAreDistinctTwoLowerCaseLetters)
{
    const juce::StringArray codes{ApplicationConstants::s_actionEditorCreated,
                                  ApplicationConstants::s_actionEditorReady,
                                  ApplicationConstants::s_actionCatalogChanged,
                                  ApplicationConstants::s_actionUsersDirectoryChanged,
                                  ApplicationConstants::s_actionSearchDatabaseStateChanged,
                                  ApplicationConstants::s_actionPreferencesChanged,
                                  ApplicationConstants::s_actionMovieFilesRemoved,
                                  ApplicationConstants::s_actionMovieDownloadListChanged,
                                  ApplicationConstants::s_actionToBeSeenChanged,
                                  ApplicationConstants::s_actionFavoriteChanged,
                                  ApplicationConstants::s_actionMovieFilesRestored,
                                  ApplicationConstants::s_actionMovieFileDownloadFinished,
                                  ApplicationConstants::s_actionMovieDownloadProgress,
                                  ApplicationConstants::s_actionMarkersChanged,
                                  ApplicationConstants::s_actionMarkerChanged,
                                  ApplicationConstants::s_actionSearchCompleted};

    // Joining with spaces pins every value and the order of the list, so changing a code or
    // reordering the initializer fails this line.
    EXPECT_EQ(codes.joinIntoString(" "), "ec er cc cu cd cp ca cl cs cf fr df dp mc mm sc");

    juce::StringArray unique(codes);
    // The false argument makes the comparison case-sensitive; with sixteen entries listed, any
    // repeat would drop the size below 16.
    unique.removeDuplicates(false);
    EXPECT_EQ(unique.size(), 16);
}
