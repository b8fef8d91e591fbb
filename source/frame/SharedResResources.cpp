// The program's pictures and fonts: the built-in resource archive, the
// drawables made in code and the status-icon table.
#include "frame/SharedRes.h"

#include "ResourceArchive.h"

namespace
{
using juce::MathConstants;

const juce::Colour lightGrey(0xFF999999);
const juce::Colour darkGrey(0xFF333333);

const juce::PathStrokeType thinOutline(0.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

std::unique_ptr<juce::DrawablePath> makeFilledPath(const juce::Path& path, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath(path);
    drawable->setFill(colour);
    drawable->setStrokeType(juce::PathStrokeType(0.0f));
    drawable->setStrokeFill(juce::Colours::transparentBlack);
    return drawable;
}

std::unique_ptr<juce::DrawablePath> makeOutlinedPath(const juce::Path& path,
                                                     const juce::PathStrokeType& stroke, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath(path);
    drawable->setFill(juce::Colours::transparentBlack);
    drawable->setStrokeType(stroke);
    drawable->setStrokeFill(colour);
    return drawable;
}

// A grey disc, two units wide, with a diagonal cross cut out of it: the
// cross is a plus sign turned by 45 degrees, and the even-odd rule leaves
// the part where it overlaps the disc empty.
std::unique_ptr<juce::Drawable> makeClearSearchIcon()
{
    juce::Path path;
    path.addEllipse(0.0f, 0.0f, 2.0f, 2.0f);

    const juce::Point<float> plus[] = {{0.3f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.3f}, {1.1f, 0.3f},
                                       {1.1f, 0.9f}, {1.7f, 0.9f}, {1.7f, 1.1f}, {1.1f, 1.1f},
                                       {1.1f, 1.7f}, {0.9f, 1.7f}, {0.9f, 1.1f}, {0.3f, 1.1f}};
    path.startNewSubPath(plus[0]);
    for (size_t i = 1; i < std::size(plus); ++i)
        path.lineTo(plus[i]);
    path.closeSubPath();

    path.applyTransform(juce::AffineTransform::rotation(MathConstants<float>::pi / 4.0f, 1.0f, 1.0f));
    path.setUsingNonZeroWinding(false);

    return makeFilledPath(path, lightGrey);
}

// The extras buttons' pictures, in unit squares: a frame (cover), four
// lines (credits) and four small squares (partners).
std::unique_ptr<juce::Drawable> makeCoverIcon()
{
    juce::Path path;
    path.addRectangle(0.0f, 0.0f, 1.0f, 1.0f);
    return makeOutlinedPath(path, thinOutline, juce::Colours::black);
}

std::unique_ptr<juce::Drawable> makeCreditsIcon()
{
    juce::Path path;
    for (const float y : {0.0f, 0.33f, 0.67f, 1.0f})
    {
        path.startNewSubPath(0.0f, y);
        path.lineTo(1.0f, y);
    }
    return makeOutlinedPath(path, thinOutline, juce::Colours::black);
}

std::unique_ptr<juce::Drawable> makePartnersIcon()
{
    juce::Path path;
    for (const auto corner : {juce::Point<float>(0.0f, 0.0f), {0.6f, 0.0f}, {0.0f, 0.6f}, {0.6f, 0.6f}})
        path.addRectangle(corner.x, corner.y, 0.4f, 0.4f);
    return makeOutlinedPath(path, thinOutline, juce::Colours::black);
}

// A speaker four units high with one or two sound arcs to its right.
std::unique_ptr<juce::Drawable> makeVolumeIcon(int numArcs)
{
    juce::Path speaker;
    speaker.startNewSubPath(0.0f, 1.0f);
    speaker.lineTo(1.0f, 1.0f);
    speaker.lineTo(2.0f, 0.0f);
    speaker.lineTo(2.0f, 4.0f);
    speaker.lineTo(1.0f, 3.0f);
    speaker.lineTo(0.0f, 3.0f);
    speaker.closeSubPath();

    // Arcs about (2, 2), the middle of the speaker's right edge, with radii
    // 0.5 and 1.5; angles run clockwise from the top.
    juce::Path waves;
    waves.addArc(1.5f, 1.5f, 1.0f, 1.0f, 0.0f, MathConstants<float>::pi, true);
    if (numArcs > 1)
        waves.addArc(0.5f, 0.5f, 3.0f, 3.0f, 0.0f, MathConstants<float>::pi, true);

    auto waveDrawable = makeOutlinedPath(
        waves, juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
        darkGrey);
    waveDrawable->setTransform(juce::AffineTransform::translation(0.3f, 0.0f));

    // The composite deletes its children.
    auto composite = std::make_unique<juce::DrawableComposite>();
    composite->addAndMakeVisible(makeFilledPath(speaker, darkGrey).release());
    composite->addAndMakeVisible(waveDrawable.release());
    composite->resetContentAreaAndBoundingBoxToFitChildren();
    return composite;
}

std::unique_ptr<juce::Drawable> makeImageDrawable(const juce::Image& image)
{
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(image);
    return drawable;
}
} // namespace

void SharedRes::internal_loadResources()
{
    {
        juce::MemoryInputStream archiveStream(res::box_zip, (size_t)res::box_zipSize, false);
        juce::ZipFile archive(&archiveStream, false);
        setFromZipFile(archive);
    }

    setDrawable("/vector/play-small", makeImageDrawable(getImage("play-small")));

    // Kept for the icon table only.
    auto present = makeImageDrawable(getImage("present"));
    auto* presentIcon = present.get();
    setDrawable("/vector/present", std::move(present));

    icons.clearQuick();
    icons.insertMultiple(0, nullptr, numIcons);

    const std::pair<IconId, const char*> iconKeys[] = {
        {downloadIcon, "/vector/go-bottom-green"},
        {updateAvailableIcon, "/vector/go-bottom-blue"},
        {downloadingIcon, "/vector/go-bottom-orange"},
        {pauseIcon, "/vector/media-playback-pause"},
        {playIcon, "/vector/play-small"},
        {searchIcon, "/vector/system-search"},
        {removeIcon, "/vector/list-remove"},
        {homeIcon, "/vector/go-home"},
        {folderIcon, "/vector/folder"},
        {systemIcon, "/vector/applications-system"},
        {helpIcon, "/vector/help-browser"},
    };

    for (const auto& [id, key] : iconKeys)
        icons.set(id, getDrawable(key));

    // Entry 2 has no name: nothing looks it up.
    icons.set(2, presentIcon);

    auto clearSearch = makeClearSearchIcon();
    icons.set(clearSearchIcon, clearSearch.get());
    setDrawable("/vector/clear-search", std::move(clearSearch));

    setDrawable("/vector/cover-icon", makeCoverIcon());
    setDrawable("/vector/credits-icon", makeCreditsIcon());
    setDrawable("/vector/partners-icon", makePartnersIcon());

    setDrawable("/vector/min-volume", makeVolumeIcon(1));
    setDrawable("/vector/max-volume", makeVolumeIcon(2));
}
