/*
 * Lists every entry of the resource archive and what each is made from, in the order Main writes
 * them. Small helpers fill in an Entry's archive path, output kind, source, size, tone and
 * recolouring, and getEntries calls them one after another. Buttons come as pairs of 28-pixel
 * PNGs, our own images are rendered at their own sizes, typefaces become serialised bins, and some
 * Tango icons are copied as SVG text, three of them recoloured.
 */
#include "ArchiveContents.h"

namespace ArchiveContents
{
namespace
{
// Tango's own green arrow, and the same in Tango's blue and orange shades.
const Recolouring greenToBlue = {{"#73d216", "#729fcf"}, {"#4e9a06", "#3465a4"}, {"#3b7502", "#204a87"}};
// Each pair swaps one shade for another, and every "from" colour must occur in the SVG, so these
// fit only a drawing that holds all three greens, such as go-bottom.
const Recolouring greenToOrange = {{"#73d216", "#fcaf3e"}, {"#4e9a06", "#f57900"}, {"#3b7502", "#ce5c00"}};

// SVG entries keep width and height at 0 because their text is copied, never rendered.
void addSvg(std::vector<Entry>& entries, const juce::String& name, Source source, const juce::String& path,
            const Recolouring& recolouring = {})
{
    entries.push_back(
        {"vector/" + name + ".svg", Output::svg, source, path, 0, 0, Tone::natural, recolouring});
}

void addPng(std::vector<Entry>& entries, const juce::String& name, Source source, const juce::String& path,
            int size, Tone tone = Tone::natural)
{
    // One size serves as both width and height, so 16 gives a 16 x 16 picture.
    entries.push_back({"images/" + name + ".png", Output::png, source, path, size, size, tone, {}});
}

// A 28 x 28 button face and its pressed look.
void addButton(std::vector<Entry>& entries, const juce::String& name, Source source, const juce::String& path,
               bool grey = false)
{
    // For "favorites" with grey set, this gives images/favorites-norm.png in the grey tone and
    // images/favorites-down.png in the grey pressed tone, both 28 x 28.
    addPng(entries, name + "-norm", source, path, 28, grey ? Tone::grey : Tone::natural);
    addPng(entries, name + "-down", source, path, 28, grey ? Tone::greyPressed : Tone::pressed);
}

// An image of our own drawn at its own size.
void addOwnPng(std::vector<Entry>& entries, const juce::String& name, int width, int height)
{
    // The source path follows from the name, so "present" reads images/present.svg under the
    // resources folder and writes images/present.png.
    entries.push_back({"images/" + name + ".png",
                       Output::png,
                       Source::ownDrawing,
                       "images/" + name + ".svg",
                       width,
                       height,
                       Tone::natural,
                       {}});
}

void addTypeface(std::vector<Entry>& entries, const juce::String& name, const juce::String& fontFile)
{
    // Typefaces take no size, since their glyphs are serialised rather than drawn.
    entries.push_back(
        {"fonts/" + name + ".bin", Output::typeface, Source::fontFile, fontFile, 0, 0, Tone::natural, {}});
}
} // namespace

std::vector<Entry> getEntries()
{
    std::vector<Entry> entries;
    const auto tango = Source::iconTheme;

    // The same SVG gives both favourite buttons: the grey pair for the flag off, the natural pair
    // for the flag on.
    addButton(entries, "favorites", tango, "emblems/emblem-favorite.svg", true);
    addButton(entries, "favorites-on", tango, "emblems/emblem-favorite.svg");
    addButton(entries, "play", tango, "actions/media-playback-start.svg");
    addButton(entries, "pause", tango, "actions/media-playback-pause.svg");
    addButton(entries, "next", tango, "actions/media-skip-forward.svg");
    addButton(entries, "prev", tango, "actions/media-skip-backward.svg");
    addButton(entries, "ffwd", tango, "actions/media-seek-forward.svg");
    addButton(entries, "rwnd", tango, "actions/media-seek-backward.svg");
    addButton(entries, "marker", tango, "actions/bookmark-new.svg");
    addButton(entries, "originalsize", tango, "actions/view-fullscreen.svg");
    addButton(entries, "toggletab", Source::ownDrawing, "images/toggletab.svg");

    addPng(entries, "icon-home", tango, "actions/go-home.svg", 16);
    addPng(entries, "icon-download", tango, "actions/go-bottom.svg", 16);
    addPng(entries, "icon-preferences", tango, "categories/preferences-system.svg", 16);
    addPng(entries, "icon-manual", tango, "apps/help-browser.svg", 16);
    addPng(entries, "icon-close", tango, "actions/list-remove.svg", 16);
    addPng(entries, "icon-favorites", tango, "emblems/emblem-favorite.svg", 16);

    // Three buttons by two states give six 14 x 16 images, such as images/mac-close-over.png made
    // from images/mac-close-over.svg.
    for (const auto* button : {"close", "minimise", "maximise"})
        for (const auto* state : {"normal", "over"})
            addOwnPng(entries, juce::String("mac-") + button + "-" + state, 14, 16);

    addOwnPng(entries, "play-small", 15, 15);
    addOwnPng(entries, "present", 16, 16);

    // DejaVu Sans stands in for the face the names promise.
    addTypeface(entries, "Lucida Grande Bold", "DejaVuSans-Bold.ttf");
    addTypeface(entries, "Lucida Grande Regular", "DejaVuSans.ttf");

    // The green copy has no recolouring, so it keeps the theme's own colours; the blue and orange
    // copies replace its three greens.
    addSvg(entries, "go-bottom-green", tango, "actions/go-bottom.svg");
    addSvg(entries, "go-bottom-blue", tango, "actions/go-bottom.svg", greenToBlue);
    addSvg(entries, "go-bottom-orange", tango, "actions/go-bottom.svg", greenToOrange);
    addSvg(entries, "media-playback-pause", tango, "actions/media-playback-pause.svg");
    addSvg(entries, "system-search", tango, "actions/system-search.svg");
    addSvg(entries, "list-remove", tango, "actions/list-remove.svg");
    addSvg(entries, "go-home", tango, "actions/go-home.svg");
    addSvg(entries, "folder", tango, "places/folder.svg");
    addSvg(entries, "applications-system", tango, "categories/applications-system.svg");
    addSvg(entries, "help-browser", tango, "apps/help-browser.svg");
    addSvg(entries, "process-stop", tango, "actions/process-stop.svg");
    // These drawings already sit under vector/ in the resources folder and keep that same path
    // inside the archive.
    addSvg(entries, "led-off", Source::ownDrawing, "vector/led-off.svg");
    addSvg(entries, "led-on", Source::ownDrawing, "vector/led-on.svg");

    return entries;
}
} // namespace ArchiveContents
