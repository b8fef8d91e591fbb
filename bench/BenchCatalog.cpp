/*
 * Builds a synthetic catalog text in memory and, under a fresh temporary folder, a users folder in
 * which a spread-out subset of chapters has a movie file and an info file for user "u1". Chapters
 * are grouped by integer division of their index: each new course adds a course element to the
 * catalog, and each new lesson adds a lesson element to the current course. dropFilePages walks
 * that users folder afterwards, and the destructor removes the whole temporary folder.
 */
#include "BenchCatalog.h"

#include "engine/MovieLocalInfo.h"

#include <fcntl.h>
#include <unistd.h>

BenchCatalog::BenchCatalog(int numChapters, int numDownloaded, int lessonsPerCourse, int chaptersPerLesson)
    : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
               .getNonexistentChildFile("orvex-bench", "", false)),
      users(root.getChildFile("users"))
{
    // The stride between downloaded chapters: 20000 chapters with 2000 downloaded gives 10, so
    // chapters 0, 10, 20 and so on get files. jmax keeps it at least 1 when more downloads than
    // chapters are asked for, and no downloads gives 0, which turns off the check below.
    const int every = numDownloaded > 0 ? juce::jmax(1, numChapters / numDownloaded) : 0;

    juce::XmlElement catalog("catalog");
    catalog.setAttribute("userid", "u1");
    catalog.setAttribute("username", "Bench User");
    catalog.setAttribute("baseurl", "http://127.0.0.1:8765/movies/");
    catalog.setAttribute("homeurl", "http://127.0.0.1:8765/home");
    catalog.setAttribute("mac_version", "1.36");
    catalog.setAttribute("mac_app", "http://127.0.0.1:8765/app/Orvex Player.zip");
    catalog.setAttribute("mac_app_size", 12345678);

    juce::XmlElement* course = nullptr;
    juce::XmlElement* lesson = nullptr;
    users.getChildFile("u1").createDirectory();

    for (int i = 0; i < numChapters; ++i)
    {
        // With the defaults a course spans 100 chapters; because i starts at 0, course is set here
        // before the first lesson is added to it.
        if (i % (lessonsPerCourse * chaptersPerLesson) == 0)
        {
            const auto c = juce::String(i / (lessonsPerCourse * chaptersPerLesson));
            course = catalog.createNewChildElement("course");
            course->setAttribute("id", "course" + c);
            course->setAttribute("title", "A course about topic " + c);
            course->setAttribute("description", "What this course teaches, in one or two sentences.");
            course->setAttribute("keywords", "video, tutorial, \"topic " + c + "\"");
            course->setAttribute("duration", 36000.5);
            course->setAttribute("resolution", "1280x720");
            course->setAttribute("language", "en");
            course->setAttribute("platform", "any");
            course->setAttribute("url", "http://127.0.0.1:8765/course" + c);
            course->setAttribute("coverurl", "http://127.0.0.1:8765/course" + c + "/cover.png");
            course->setAttribute("creditsurl", "http://127.0.0.1:8765/course" + c + "/credits.png");
            course->setAttribute("partnersurl", "http://127.0.0.1:8765/course" + c + "/partners.zip");
        }

        if (i % chaptersPerLesson == 0)
        {
            lesson = course->createNewChildElement("lesson");
            // The lesson's place within its course: chapter 250 with the defaults is lesson 25, so
            // its order is 25 % 10 + 1 = 6.
            lesson->setAttribute("order", (i / chaptersPerLesson) % lessonsPerCourse + 1);
            lesson->setAttribute("title", "Lesson " + juce::String(i / chaptersPerLesson));
        }

        const auto id = "movie" + juce::String(i);
        auto* chapter = lesson->createNewChildElement("chapter");
        chapter->setAttribute("id", id);
        chapter->setAttribute("order", i % chaptersPerLesson + 1);
        chapter->setAttribute("title", "Chapter " + juce::String(i) + ": doing one thing well");
        chapter->setAttribute("description", "A short description of what the chapter shows.");
        chapter->setAttribute("duration", 312.25);
        chapter->setAttribute("native_resolution", "1280x720");
        // Seeding with the chapter index gives every run the same checksum for the same chapter;
        // the 64-bit value is padded with zeros to 32 hex digits.
        chapter->setAttribute("md5",
                              juce::String::toHexString(juce::Random(i).nextInt64()).paddedLeft('0', 32));
        chapter->setAttribute("size", 52428800 + i);
        // Chapters of a lesson share their date; some were updated later.
        const auto lessonIndex = i / chaptersPerLesson;
        // Chapters whose index leaves 6 after division by 7 get day 28; the others take their
        // lesson's day, between 1 and 27. The year and month below also cycle with the lesson
        // index.
        const auto day = i % 7 == 6 ? 28 : lessonIndex % 27 + 1;
        chapter->setAttribute("date", juce::String(2008 + lessonIndex % 10) + "-" +
                                          juce::String(lessonIndex % 12 + 1).paddedLeft('0', 2) + "-" +
                                          juce::String(day).paddedLeft('0', 2));

        // The last test caps the count at numDownloaded: 25 chapters with 10 downloaded gives a
        // stride of 2, and chapter 20 is refused because 20 / 2 = 10, leaving exactly 10 chapters.
        if (every > 0 && i % every == 0 && i / every < numDownloaded)
        {
            const auto folder = users.getChildFile("u1").getChildFile(id);
            folder.createDirectory();
            folder.getChildFile(id + ".bin").replaceWithText("movie");

            MovieLocalInfo info;
            info.setMovieDate(juce::Time(1334440800000));
            info.setYetToBeSeen(i % 2 == 0);
            info.addMarker(MovieMarker::normal, "Marker 1", 12.5);
            info.addMarker(MovieMarker::normal, "Marker 2", 130.0);
            info.writeToFile(folder.getChildFile(id + ".xml"));
        }
    }

    // Serialised once, after every element has been added.
    text = catalog.toString();
}

BenchCatalog::~BenchCatalog()
{
    // Removing the root also removes the users folder and every downloaded file in it.
    root.deleteRecursively();
}

void BenchCatalog::dropFilePages() const
{
    for (const auto& file : users.findChildFiles(juce::File::findFiles, true, "*"))
    {
        const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        // Files that fail to open are skipped silently. fdatasync comes first because dirty pages
        // are not dropped by the advice, and an offset and length of 0 cover the whole file.
        if (fd >= 0)
        {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}
