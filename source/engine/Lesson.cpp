/*
 * Parses a lesson element into its title, its order and the ordered movie ids of its chapters, and
 * hands each parsed Chapter to the shared map keyed by that id.
 */
#include "engine/Lesson.h"

bool Lesson::initialiseFromXml(const juce::XmlElement& element, juce::String* error, ChapterMap& chapters)
{
    if (element.getTagName() != "lesson")
    {
        if (error != nullptr)
            *error = juce::translate("Wrong tag, \"lesson\" expected");
        return false;
    }

    title = element.getStringAttribute("title");
    // A missing or non-numeric order reads as 0.
    order = element.getStringAttribute("order").getIntValue();

    chapterIds.clear();

    // Children are matched ignoring case, so that a miswritten tag fails the
    // read instead of being skipped.
    for (auto* child : element.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("chapter"))
            continue;

        auto chapter = std::make_unique<Chapter>();

        // A failing chapter ends the read: chapterIds holds only the chapters before it, which are
        // already in the map.
        if (!chapter->initialiseFromXml(*child, error))
            return false;

        const auto movieId = chapter->getId();
        chapterIds.add(movieId);
        chapters[movieId] = std::move(chapter);
    }

    return true;
}
