/*
 * Times each read with a steady clock from before the parse until after the parsed tree is freed,
 * so freeing the tree is part of the measure. A missing root, or a catalog that fails to build,
 * turns the result negative. DoNotOptimize keeps the compiler from dropping the parse whose result
 * is otherwise unused.
 */
#include "CatalogReads.h"

#include "engine/StrictXml.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace CatalogReads
{
namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

double toolkitParse(const juce::String& text)
{
    const auto start = Clock::now();
    juce::XmlDocument document(text);
    auto root = document.getDocumentElement();
    benchmark::DoNotOptimize(root.get());
    const bool parsed = root != nullptr;
    root.reset();
    const auto seconds = secondsSince(start);
    return parsed ? seconds : -1.0;
}

double programParse(const juce::MemoryBlock& bytes)
{
    const auto start = Clock::now();
    auto root = StrictXml::parse(bytes.getData(), bytes.getSize());
    benchmark::DoNotOptimize(root.get());
    const bool parsed = root != nullptr;
    root.reset();
    const auto seconds = secondsSince(start);
    return parsed ? seconds : -1.0;
}

double programRead(const juce::MemoryBlock& bytes, std::unique_ptr<Catalog>& catalog)
{
    const auto start = Clock::now();
    // The catalog is created inside the timed span and stays with the caller even when the read
    // fails.
    catalog = std::make_unique<Catalog>();
    auto root = StrictXml::parse(bytes.getData(), bytes.getSize());
    // initialiseFromXml runs only after a successful parse.
    const bool read = root != nullptr && catalog->initialiseFromXml(*root, true, nullptr);
    root.reset();
    const auto seconds = secondsSince(start);
    return read ? seconds : -1.0;
}

juce::MemoryBlock utf8Of(const juce::String& text)
{
    // The byte count excludes the terminating null.
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}
} // namespace CatalogReads
