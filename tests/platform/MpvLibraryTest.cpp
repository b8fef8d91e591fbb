// libmpv is loaded when the movie player first needs it, not with the
// program: the libraries it brings in cost most of the time to the first
// window.
#include "platform/MpvLibrary.h"
#include "platform/MovieComponent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
bool libmpvIsMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;

    while (std::getline(maps, line))
        if (line.find("/libmpv.so") != std::string::npos)
            return true;

    return false;
}

// Taken before main(), whatever tests the process runs before this one (the
// sanitizer runs take many tests in one process).
const bool mappedAtStart = libmpvIsMapped();
} // namespace

TEST(MpvLibrary, IsLoadedOnlyOnceAMoviePlayerIsMadeAndThenStays)
{
    EXPECT_FALSE(mappedAtStart) << "libmpv was loaded with the program";

    {
        const MovieComponent movie; // as the window makes one
        const auto* library = MpvLibrary::get();
        ASSERT_NE(library, nullptr);
        EXPECT_TRUE(libmpvIsMapped());
        EXPECT_EQ(MpvLibrary::get(), library);

        // Its functions work: a player starts and ends.
        auto* player = library->create();
        ASSERT_NE(player, nullptr);
        EXPECT_GE(library->initialize(player), 0);
        library->terminateDestroy(player);
    }

    EXPECT_TRUE(libmpvIsMapped());
}
