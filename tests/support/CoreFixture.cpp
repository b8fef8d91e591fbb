/*
 * Gives each test a sandbox folder holding "users", with an engine and a recorder. install hands
 * the engine that folder and a catalog, and putChapter lays out chapter files where chapterFolder
 * says the engine looks.
 */
#include "support/CoreFixture.h"

#include "support/TestEnvironment.h"

// A name not yet taken in the home folder, so a sandbox left behind by another fixture is never
// reused.
CoreFixture::CoreFixture()
    : sandbox(TestEnvironment::getHome().getNonexistentChildFile("sandbox", "", false)),
      users(sandbox.getChildFile("users"))
{
    users.createDirectory();
}

CoreFixture::~CoreFixture()
{
    recorder.take();
    // The destructor body runs before any member is destroyed, so the folder goes while the engine
    // still exists.
    sandbox.deleteRecursively();
}

void CoreFixture::install(const juce::String& userId,
                          const std::vector<CatalogFixtures::CourseLessons>& courses)
{
    auto catalog = CatalogFixtures::make(userId, courses);
    // On failure this returns from install alone, leaving the engine untouched.
    ASSERT_NE(catalog, nullptr);
    core.setUsersDirectory(users, false);
    core.setCatalog(catalog.release(), false);
}

juce::File CoreFixture::chapterFolder(const juce::String& userFolderName,
                                      const juce::String& movieFolderName) const
{
    return users.getChildFile(userFolderName).getChildFile(movieFolderName);
}

void CoreFixture::putChapter(const juce::String& userFolderName, const juce::String& movieFolderName,
                             const juce::MemoryBlock& movie, const juce::String& infoText) const
{
    const auto folder = chapterFolder(userFolderName, movieFolderName);
    folder.createDirectory();
    folder.getChildFile(movieFolderName + ".bin").replaceWithData(movie.getData(), movie.getSize());

    if (infoText.isNotEmpty())
        folder.getChildFile(movieFolderName + ".xml").replaceWithText(infoText);
}

juce::MemoryBlock makeBytes(size_t length, int seed)
{
    juce::MemoryBlock block(length);
    juce::Random random(seed);

    for (size_t i = 0; i < length; ++i)
        block[i] = (char)(i < 256 ? i : (size_t)random.nextInt(256));

    return block;
}
