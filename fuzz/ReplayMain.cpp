// Feeds files to the fuzz targets without fuzzing: the test command replays
// every corpus through it, and the tests run single hostile inputs through it
// in a child process.
//
//   orvex_fuzz_replay <target> <file or folder>...   one line per file: its outcome
//   orvex_fuzz_replay --corpora <folder>             every <folder>/<target>/* through its target
//
// --seconds N (first) ends the process with SIGALRM when one input takes
// longer than N seconds; --memory-mb N limits the address space (not under a
// sanitizer, which needs a large one; AddressSanitizer is limited through its
// own options instead).
#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

// The sanitizers reserve a large address space of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEX_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEX_UNDER_SANITIZER 1
#endif
#endif

namespace
{
unsigned secondsPerInput = 0;

juce::Array<juce::File> filesOf(const juce::File& item)
{
    if (!item.isDirectory())
        return {item};

    auto files = item.findChildFiles(juce::File::findFiles, true);
    files.sort();
    return files;
}

// The outcome, or null when the file cannot be read.
const char* replay(const FuzzTargets::Target& target, const juce::File& file)
{
    juce::MemoryBlock data;

    if (!file.loadFileAsData(data))
        return nullptr;

    // Named first, so that a hang or a crash shows which input did it.
    std::fprintf(stderr, "%s: %s\n", target.name, file.getFullPathName().toRawUTF8());
    alarm(secondsPerInput);
    const auto* outcome = target.run(static_cast<const std::uint8_t*>(data.getData()), data.getSize());
    alarm(0);
    return outcome;
}

int replayCorpora(const juce::File& folder)
{
    int count = 0;

    for (const auto* target = FuzzTargets::all; target->name != nullptr; ++target)
    {
        const auto corpus = folder.getChildFile(target->name);

        if (!corpus.isDirectory())
        {
            std::fprintf(stderr, "no corpus for %s in %s\n", target->name,
                         folder.getFullPathName().toRawUTF8());
            return 1;
        }

        for (const auto& file : filesOf(corpus))
        {
            if (replay(*target, file) == nullptr)
                return 1;

            ++count;
        }
    }

    std::printf("%d inputs replayed\n", count);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int next = 1;

    for (; next + 1 < argc; next += 2)
    {
        if (std::strcmp(argv[next], "--seconds") == 0)
        {
            secondsPerInput = (unsigned)std::atoi(argv[next + 1]);
        }
        else if (std::strcmp(argv[next], "--memory-mb") == 0)
        {
#ifndef ORVEX_UNDER_SANITIZER
            const rlim_t bytes = (rlim_t)std::atoll(argv[next + 1]) * 1024 * 1024;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
#endif
        }
        else
        {
            break;
        }
    }

    if (argc - next < 2)
    {
        std::fprintf(stderr,
                     "usage: %s [--seconds N] [--memory-mb N] <target> <file or folder>...\n"
                     "       %s [--seconds N] [--memory-mb N] --corpora <folder>\n",
                     argv[0], argv[0]);
        return 2;
    }

    if (std::strcmp(argv[next], "--corpora") == 0)
        return replayCorpora(juce::File::getCurrentWorkingDirectory().getChildFile(argv[next + 1]));

    const auto* target = FuzzTargets::find(argv[next]);

    if (target == nullptr)
    {
        std::fprintf(stderr, "unknown target: %s\n", argv[next]);
        return 2;
    }

    for (int i = next + 1; i < argc; ++i)
    {
        for (const auto& file : filesOf(juce::File::getCurrentWorkingDirectory().getChildFile(argv[i])))
        {
            const auto* outcome = replay(*target, file);

            if (outcome == nullptr)
            {
                std::fprintf(stderr, "cannot read %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }

            std::printf("%s\n", outcome);
        }
    }

    return 0;
}
