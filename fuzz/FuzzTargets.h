#pragma once

#include <cstddef>
#include <cstdint>

// The parsers of outside data, each as one function over raw bytes, for the
// fuzzers and for the replay of their corpora. Each returns "read" when the
// input was taken and "refused" when it was turned away; anything else (a
// hang, a crash, a sanitizer report) is a fault.
namespace FuzzTargets
{
using Function = const char* (*)(const std::uint8_t* data, std::size_t size);

struct Target
{
    const char* name; // also the name of its corpus folder
    Function run;
};

// Every target, ending with {nullptr, nullptr}.
extern const Target all[];

// The target of that name, or null.
const Target* find(const char* name);
} // namespace FuzzTargets
