#pragma once

#include "ui/BaseItem.h"

// A row that groups chapters: a course (lesson index -1) or one of its
// lessons. What such a row shows and offers depends only on its chapters as
// a whole, so courses and lessons share it: listed by the tab when the group
// holds a favourite chapter or belongs to one of the user's own courses, the
// download icon while a chapter is missing, a black title once one is on this
// computer, and the menu that downloads the missing chapters or removes those
// on this computer.
//
// Its child rows are made when the row is first opened and then kept (also
// while it is closed again, so that they keep their own openness and
// selection) until the next rebuild of the tree: a closed course of a large
// catalog costs one row, not one per lesson and chapter.
class ChapterGroupItem : public BaseItem
{
public:
    ChapterGroupItem(Core* core, MainWindow* mainWindow, const juce::String& title, int courseIndex,
                     int lessonIndex);
    ~ChapterGroupItem() override = default;

    bool mightContainSubItems() override { return true; }
    bool canBeSelected() const override;
    void itemClicked(const juce::MouseEvent& e) override;
    void itemOpennessChanged(bool isNowOpen) override;

    void iconAreaClicked() override;
    bool _hasSearchOccurrences() const override;
    bool _isYetToBeSeen() const override;
    int _getAppropriateIcon() const override;
    juce::Colour _getTextColour() const override;

    void _triggerDownload();
    void _triggerRemove();

protected:
    // Appends the child rows (lessons of a course, chapters of a lesson).
    virtual void createSubItems() = 0;

    const int courseIndex;
    const int lessonIndex; // -1 for a course

private:
    // The engine's answer for the whole course, or for the lesson.
    bool internal_ask(bool (Core::*forCourse)(int) const, bool (Core::*forLesson)(int, int) const) const;
    // Online, signed in and a chapter is missing: the group can be downloaded.
    bool internal_canDownload() const;
};
