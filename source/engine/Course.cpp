/*
 * Fills a Course from a "course" element: it checks the tag and a non-empty id, copies the
 * attributes, then reads each lesson child through Lesson::initialiseFromXml with the same chapter
 * map, so the chapters of every lesson land in one map. The first failure returns false with its
 * message.
 */
#include "engine/Course.h"

#include "engine/DecimalText.h"

namespace
{
void setError(juce::String* error, const juce::String& message)
{
    if (error != nullptr)
        *error = juce::translate(message);
}
} // namespace

bool Course::initialiseFromXml(const juce::XmlElement& element, juce::String* error, ChapterMap& chapters)
{
    if (element.getTagName() != "course")
    {
        setError(error, "Wrong tag, \"course\" expected");
        return false;
    }

    if (!element.hasAttribute("id"))
    {
        setError(error, "Missing \"id\" attribute for course");
        return false;
    }

    id = element.getStringAttribute("id");

    // A present but empty id fails with its own message.
    if (id.isEmpty())
    {
        setError(error, "\"id\" attribute must not be empty in course");
        return false;
    }

    title = element.getStringAttribute("title");
    description = element.getStringAttribute("description");

    keywords.clear();
    // Keywords are split at commas and spaces; text between double quotes is not split.
    keywords.addTokens(element.getStringAttribute("keywords"), ", ", "\"");

    duration = (float)DecimalText::toDouble(element.getStringAttribute("duration"));
    resolution = element.getStringAttribute("resolution");
    language = element.getStringAttribute("language");
    platform = element.getStringAttribute("platform");
    url = juce::URL(element.getStringAttribute("url"));
    coverUrl = juce::URL(element.getStringAttribute("coverurl"));
    creditsUrl = juce::URL(element.getStringAttribute("creditsurl"));
    partnersUrl = juce::URL(element.getStringAttribute("partnersurl"));

    lessons.clear();

    // Children are matched ignoring case, so that a miswritten tag fails the
    // read instead of being skipped.
    for (auto* child : element.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("lesson"))
            continue;

        // Held by unique_ptr until it reads without error, so a failing lesson is freed; lessons
        // added before it remain.
        auto lesson = std::make_unique<Lesson>();

        if (!lesson->initialiseFromXml(*child, error, chapters))
            return false;

        lessons.add(lesson.release());
    }

    return true;
}
