/*
 * Fills the catalog from its root XML element and answers queries by index or by movie id.
 * initialiseFromXml empties the chapter map and the course list, then hands each course element
 * the shared chapter map, so that every chapter is filed in it by movie id. Index queries go
 * through findCourse and findLesson, which give null outside the catalog, and each getter turns
 * null into its type's empty value. Movie-id queries go through findChapter's map lookup, while
 * findMovieId walks courses, lessons and chapters in document order.
 */
#include "engine/Catalog.h"

bool Catalog::initialiseFromXml(const juce::XmlElement& element, bool withCredentials, juce::String* error)
{
    if (element.getTagName() != "catalog")
    {
        if (error != nullptr)
            *error = juce::translate("Wrong tag, \"catalog\" expected");
        return false;
    }

    // Without credentials both fields are set empty rather than left as they were, so hasIdentity
    // turns false and a catalog reread anonymously drops the previous user.
    userId = withCredentials ? element.getStringAttribute("userid") : juce::String();
    username = withCredentials ? element.getStringAttribute("username") : juce::String();
    baseUrl = element.getStringAttribute("baseurl");
    homeUrl = juce::URL(element.getStringAttribute("homeurl"));
    availableClientVersion = element.getStringAttribute("mac_version");
    // Spaces in the download address are escaped by hand before juce::URL gets it; other
    // characters go through as written.
    availableClientUrl = juce::URL(element.getStringAttribute("mac_app").replace(" ", "%20"));
    // A missing or non-numeric size reads as 0.
    availableClientSize = element.getStringAttribute("mac_app_size").getLargeIntValue();

    // Both are emptied before reading, so a second call keeps no course or chapter of the first; a
    // failure below leaves only what was read so far.
    chapters.clear();
    courses.clear();

    // Children are matched ignoring case, so that a miswritten tag fails the
    // read instead of being skipped.
    for (auto* child : element.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase("course"))
            continue;

        // Held in a unique_ptr until it reads well, so a course that fails is deleted on return;
        // only then does the OwnedArray take ownership.
        auto course = std::make_unique<Course>();

        // Each course adds its chapters to the shared map, which is how findChapter later reaches
        // a chapter without knowing its course.
        if (!course->initialiseFromXml(*child, error, chapters))
            return false;

        courses.add(course.release());
    }

    return true;
}

const Lesson* Catalog::findLesson(int course, int lesson) const
{
    // findCourse uses OwnedArray's operator[], which gives null for an index outside 0 to size-1,
    // so a negative or too large course falls back here to null.
    const auto* c = findCourse(course);
    return c != nullptr ? c->getLesson(lesson) : nullptr;
}

const Chapter* Catalog::findChapter(const juce::String& movieId) const
{
    // A logarithmic lookup ordered by the map's comparator, MovieIdLess.
    const auto found = chapters.find(movieId);
    return found != chapters.end() ? found->second.get() : nullptr;
}

juce::String Catalog::getCourseId(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getId() : juce::String();
}

juce::String Catalog::getCourseTitle(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getTitle() : juce::String();
}

juce::URL Catalog::getCourseUrl(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getUrl() : juce::URL();
}

juce::URL Catalog::getCourseCoverUrl(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getCoverUrl() : juce::URL();
}

juce::URL Catalog::getCourseCreditsUrl(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getCreditsUrl() : juce::URL();
}

juce::URL Catalog::getCoursePartnersUrl(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getPartnersUrl() : juce::URL();
}

int Catalog::getNumLessons(int course) const
{
    const auto* c = findCourse(course);
    return c != nullptr ? c->getNumLessons() : 0;
}

int Catalog::getLessonOrder(int course, int lesson) const
{
    const auto* l = findLesson(course, lesson);
    return l != nullptr ? l->getOrder() : 0;
}

juce::String Catalog::getLessonTitle(int course, int lesson) const
{
    const auto* l = findLesson(course, lesson);
    return l != nullptr ? l->getTitle() : juce::String();
}

int Catalog::getNumChapters(int course, int lesson) const
{
    const auto* l = findLesson(course, lesson);
    return l != nullptr ? l->getNumChapters() : 0;
}

juce::String Catalog::getMovieId(int course, int lesson, int chapter) const
{
    const auto* l = findLesson(course, lesson);
    return l != nullptr ? l->getChapterId(chapter) : juce::String();
}

bool Catalog::findMovieId(const juce::String& movieId, int& course, int& lesson, int& chapter) const
{
    // Linear in the number of chapters, and the first match ends the walk: an id listed at course
    // 0 lesson 2 and again at course 1 lesson 0 reports course 0, lesson 2.
    for (int c = 0; c < courses.size(); ++c)
    {
        const auto* co = courses.getUnchecked(c);

        for (int l = 0; l < co->getNumLessons(); ++l)
        {
            const auto* le = co->getLesson(l);

            for (int ch = 0; ch < le->getNumChapters(); ++ch)
            {
                if (le->getChapterId(ch) == movieId)
                {
                    course = c;
                    lesson = l;
                    chapter = ch;
                    return true;
                }
            }
        }
    }

    return false;
}

int Catalog::getChapterOrder(const juce::String& movieId) const
{
    const auto* c = findChapter(movieId);
    return c != nullptr ? c->getOrder() : 0;
}

juce::String Catalog::getChapterTitle(const juce::String& movieId) const
{
    const auto* c = findChapter(movieId);
    return c != nullptr ? c->getTitle() : juce::String();
}

float Catalog::getChapterDuration(const juce::String& movieId) const
{
    const auto* c = findChapter(movieId);
    return c != nullptr ? c->getDuration() : 0.0f;
}

juce::String Catalog::getChapterMovieChecksum(const juce::String& movieId) const
{
    const auto* c = findChapter(movieId);
    return c != nullptr ? c->getChecksum() : juce::String();
}

int Catalog::getChapterMovieSize(const juce::String& movieId) const
{
    const auto* c = findChapter(movieId);
    return c != nullptr ? c->getSize() : 0;
}

juce::Time Catalog::getChapterDate(const juce::String& movieId) const
{
    const auto* c = findChapter(movieId);
    return c != nullptr ? c->getDate() : juce::Time();
}

juce::StringArray Catalog::getMovieIds() const
{
    juce::StringArray ids;

    // Map keys are unique, so an id repeated across courses appears once.
    for (const auto& entry : chapters)
        ids.add(entry.first);

    return ids;
}
