// Course extras: queuing them for the extras thread at each catalog
// installation, and finding the stored copies for the main window.
#include "engine/Core.h"

#include "engine/DownloadExtrasThread.h"
#include "engine/SafeDirectory.h"
#include "engine/SafeImageDecoder.h"
#include "engine/SafePath.h"
#include "frame/SharedRes.h"

namespace
{
// True only for a name of exactly 32 characters that are all hexadecimal digits in either case: a
// 32-digit name with capital letters passes after lowercasing, while 31 or 33 digits fail.
bool isChecksumName(const juce::String& name)
{
    return name.length() == 32 && name.toLowerCase().containsOnly("0123456789abcdef");
}

// The first item of the folder (not hidden) named by 32 hexadecimal digits.
juce::File findStoredCopy(const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    // An empty File from internal_getExtraDirectory is not a folder either, so the search ends
    // here with an empty result.
    if (!folder.isDirectory())
        return {};

    // The caller's file-or-folder flag is combined with ignoreHiddenFiles, and the first listed
    // item with a checksum base name is returned; items with other names in the same folder are
    // skipped.
    for (const auto& item :
         SafeDirectory::findChildFiles(folder, whatToLookFor | juce::File::ignoreHiddenFiles, pattern))
        if (isChecksumName(item.getFileNameWithoutExtension()))
            return item;

    return {};
}
} // namespace

// Queues three requests per course, keyed by the course id; catalog is used without a null check,
// so one must be installed.
void Core::internal_queueCourseExtras()
{
    for (int c = 0; c < catalog->getNumCourses(); ++c)
    {
        const auto courseId = catalog->getCourseId(c);
        extrasThread->internal_put(DownloadExtrasThread::covers, courseId, catalog->getCourseCoverUrl(c));
        extrasThread->internal_put(DownloadExtrasThread::credits, courseId, catalog->getCourseCreditsUrl(c));
        extrasThread->internal_put(DownloadExtrasThread::partners, courseId,
                                   catalog->getCoursePartnersUrl(c));
    }
}

// Builds the path from the data directory's subfolder for the kind and leaves the step into the
// course's folder to internal_getSafeChild.
juce::File Core::internal_getExtraDirectory(const juce::String& kind, const juce::String& courseId) const
{
    // The course id names the folder unchanged.
    const auto* shared = SharedRes::getInstance();

    if (shared == nullptr)
        return {};

    return internal_getSafeChild(shared->getApplicationDataDirectory().getChildFile(kind), "Course", courseId,
                                 SafePath::Form::asItStands);
}

juce::File Core::getCourseCoverDirectory(const juce::String& courseId) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_getExtraDirectory("covers", courseId);
}

juce::File Core::getCourseCreditsDirectory(const juce::String& courseId) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_getExtraDirectory("credits", courseId);
}

juce::File Core::getCoursePartnersDirectory(const juce::String& courseId) const
{
    const juce::ScopedReadLock readLock(lock);
    return internal_getExtraDirectory("partners", courseId);
}

juce::File Core::getCourseCoverFile(const juce::String& courseId) const
{
    const juce::ScopedReadLock readLock(lock);
    // Covers are stored as files ending in .oxi; the credits below follow the same rule.
    return findStoredCopy(internal_getExtraDirectory("covers", courseId), juce::File::findFiles, "*.oxi");
}

juce::File Core::getCourseCreditsFile(const juce::String& courseId) const
{
    const juce::ScopedReadLock readLock(lock);
    return findStoredCopy(internal_getExtraDirectory("credits", courseId), juce::File::findFiles, "*.oxi");
}

juce::File Core::getCoursePartnersContentDirectory(const juce::String& courseId) const
{
    const juce::ScopedReadLock readLock(lock);
    // Partner content is a folder rather than a file, so any name matches the pattern and only the
    // checksum name decides.
    return findStoredCopy(internal_getExtraDirectory("partners", courseId), juce::File::findDirectories, "*");
}

// The file is found under the lock, the image decoded outside it.
juce::Image Core::getCourseCover(const juce::String& courseId) const
{
    return SafeImageDecoder::decodeFile(getCourseCoverFile(courseId));
}

juce::Image Core::getCourseCredits(const juce::String& courseId) const
{
    return SafeImageDecoder::decodeFile(getCourseCreditsFile(courseId));
}

bool Core::hasCoursePartners(int course) const
{
    const juce::ScopedReadLock readLock(lock);
    // Takes a course index, not an id, and only reports whether the catalog gives a well-formed
    // URL; it does not look at the stored folder.
    return catalog != nullptr && catalog->getCoursePartnersUrl(course).isWellFormed();
}
