/*
 * Keeps a registry of named entry points filled at static initialisation, so that main can run one
 * of them instead of the tests when the process is started with that single argument.
 */
#include "support/ChildEntry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
const char* const option = "--orvex-child=";

// A function-local static, so registrations from other files' static initialisers find the map
// already built, whatever their order.
std::map<std::string, ChildEntry::Function>& entries()
{
    static std::map<std::string, ChildEntry::Function> registered;
    return registered;
}
} // namespace

namespace ChildEntry
{
bool add(const char* name, Function function)
{
    // A duplicate name keeps the first function and returns false.
    return entries().emplace(name, function).second;
}

juce::StringArray command(const char* name)
{
    return {juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
            juce::String(option) + name};
}

bool runIfAsked(int argc, char** argv, int& status)
{
    // Only a single argument that begins with the option counts; the entry point's name is
    // whatever follows the option.
    if (argc != 2 || std::strncmp(argv[1], option, std::strlen(option)) != 0)
        return false;

    const auto found = entries().find(argv[1] + std::strlen(option));
    if (found == entries().end())
    {
        std::fprintf(stderr, "no child entry point %s\n", argv[1]);
        status = 2;
        return true;
    }

    status = found->second();
    return true;
}
} // namespace ChildEntry
