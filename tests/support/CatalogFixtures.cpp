/*
 * Builds catalog XML from nested lists of movie ids and parses it back into a Catalog; make chains
 * the two. read returns null both for text that is not XML and for XML the catalog rejects.
 */
#include "support/CatalogFixtures.h"

namespace CatalogFixtures
{
juce::String makeDocument(const juce::String& userId, const std::vector<CourseLessons>& courses)
{
    juce::XmlElement root("catalog");

    // An empty id gives the anonymous catalog: no user attributes at all.
    if (userId.isNotEmpty())
    {
        root.setAttribute("userid", userId);
        root.setAttribute("username", "user " + userId);
    }

    root.setAttribute("baseurl", "http://127.0.0.1:1/movies/");
    root.setAttribute("homeurl", "http://127.0.0.1:1/home");

    // Courses are named by position from 0: the second course gets id "c1", title "course 1" and
    // an address ending in "course1".
    for (size_t c = 0; c < courses.size(); ++c)
    {
        auto* course = root.createNewChildElement("course");
        course->setAttribute("id", "c" + juce::String((int)c));
        course->setAttribute("title", "course " + juce::String((int)c));
        course->setAttribute("url", "http://127.0.0.1:1/course" + juce::String((int)c));

        for (size_t l = 0; l < courses[c].size(); ++l)
        {
            auto* lesson = course->createNewChildElement("lesson");
            // Orders count from 1, while lesson titles count from 0: the third lesson has order 3
            // and title "lesson 2".
            lesson->setAttribute("order", (int)l + 1);
            lesson->setAttribute("title", "lesson " + juce::String((int)l));

            const auto& ids = courses[c][l];

            for (int ch = 0; ch < ids.size(); ++ch)
            {
                auto* chapter = lesson->createNewChildElement("chapter");
                chapter->setAttribute("id", ids[ch]);
                chapter->setAttribute("order", ch + 1);
                chapter->setAttribute("title", "title " + ids[ch]);
                chapter->setAttribute("duration", 60);
                chapter->setAttribute("md5", "d41d8cd98f00b204e9800998ecf8427e");
                chapter->setAttribute("size", 0);
                chapter->setAttribute("date", "2012-03-15");
            }
        }
    }

    return root.toString();
}

std::unique_ptr<Catalog> read(const juce::String& document)
{
    const auto root = juce::parseXML(document);

    if (root == nullptr)
        return nullptr;

    auto catalog = std::make_unique<Catalog>();
    // A catalog that initialiseFromXml rejects is dropped, so callers see the same null as for
    // unparsable text.
    return catalog->initialiseFromXml(*root, true, nullptr) ? std::move(catalog) : nullptr;
}

std::unique_ptr<Catalog> make(const juce::String& userId, const std::vector<CourseLessons>& courses)
{
    return read(makeDocument(userId, courses));
}
} // namespace CatalogFixtures
