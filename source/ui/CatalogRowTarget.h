#pragma once

#include <juce_core/juce_core.h>

class Core;
class MainWindow;

// What a catalog row acts on, copied when the row opens a menu or asks a
// question: the course, lesson and chapter indices and the movie ids they
// named then. A menu or a question box runs a modal loop during which a new
// catalog may be installed and the tree rebuilt, replacing the row; the
// actions here therefore use only this copy, and act only when the indices
// still name the same chapters in the installed catalog.
class CatalogRowTarget
{
public:
    // A course (lesson and chapter -1), a lesson (chapter -1) or a chapter.
    CatalogRowTarget(MainWindow* mainWindow, Core* core, int course, int lesson, int chapter);

    // True when the installed catalog still lists the same movie ids, in the
    // same lessons, at these indices.
    bool isStillValid() const;

    // Asks, then queues every chapter of the course or lesson that is not on
    // this computer, in catalog order, until the download list refuses one.
    void downloadAll() const;

    // Queues the chapter; shows the download list when it was queued.
    void downloadChapter() const;

    // Asks, then removes the files of the chapter, lesson or course.
    void removeFromComputer() const;

    // Flips the chapter's flag from the value read when its menu was built.
    void setYetToBeSeen(bool yetToBeSeen) const;
    void setFavorite(bool favorite) const;

private:
    // Queues one chapter; false when the download list refused it.
    bool internal_queue(int lesson, int chapter, const juce::String& movieId) const;
    juce::StringArray internal_collectIds() const;

    MainWindow* mainWindow;
    Core* core;
    int course;
    int lesson;
    int chapter;
    // The movie ids in catalog order, an empty entry closing each lesson.
    juce::StringArray movieIds;
};
