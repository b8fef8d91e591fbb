// One reading of a catalog copy in a fresh process, as at a start of the
// program: nothing parsed before it. catalog_read_bench.py runs it many
// times, the program's read and the toolkit's parse in turns.
//
//     orvex_catalog_read_bench write <file> <chapters>   writes a generated catalog
//     orvex_catalog_read_bench program <file>            the program's read, timed
//     orvex_catalog_read_bench toolkit <file>            the toolkit's bare parse, timed
//
// The file is read into memory before the clock starts; a timed run prints
// "read_ms <milliseconds>".
#include "../BenchCatalog.h"
#include "../CatalogReads.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s write <file> <chapters> | program <file> | toolkit <file>\n",
                     argv[0]);
        return 2;
    }

    const juce::String mode(argv[1]);
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));

    if (mode == "write" && argc >= 4)
    {
        const BenchCatalog catalog(std::atoi(argv[3]), 0);
        return file.replaceWithText(catalog.getText(), false, false, nullptr) ? 0 : 1;
    }

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
    {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }

    double seconds = -1.0;

    if (mode == "program")
    {
        std::unique_ptr<Catalog> catalog;
        seconds = CatalogReads::programRead(bytes, catalog);
    }
    else if (mode == "toolkit")
    {
        const auto text = juce::String::fromUTF8((const char*)bytes.getData(), (int)bytes.getSize());
        seconds = CatalogReads::toolkitParse(text);
    }

    if (seconds < 0.0)
    {
        std::fprintf(stderr, "%s: the catalog was not read\n", argv[1]);
        return 1;
    }

    std::printf("read_ms %.3f\n", seconds * 1e3);
    return 0;
}
