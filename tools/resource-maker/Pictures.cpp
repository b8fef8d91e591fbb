/*
 * Recolours SVG text by case-insensitive text replacement, checks that it parses into a drawable,
 * and renders its view box centred into a transparent ARGB image. The image is then toned with
 * desaturation and translucent white or black overlays, and encoded as PNG into the caller's
 * block; each failure comes back as a Result message.
 */
#include "Pictures.h"

namespace Pictures
{
namespace
{
std::unique_ptr<juce::Drawable> parse(const juce::String& svgText)
{
    // Text that is not XML, or XML that yields no drawable, both reach the caller as null.
    if (const auto xml = juce::parseXML(svgText))
        return juce::Drawable::createFromSVG(*xml);
    return nullptr;
}

// The SVG's own canvas (its view box), so that the icon keeps its margins.
juce::Rectangle<float> canvasOf(const juce::Drawable& drawable)
{
    if (const auto* composite = dynamic_cast<const juce::DrawableComposite*>(&drawable))
        return composite->getContentArea();
    return drawable.getDrawableBounds();
}

// Lays a colour over the picture's own pixels, leaving the transparent ones.
void tint(juce::Image& image, juce::Colour colour)
{
    // The copy is read while the image is painted, so pixels already changed are never read back;
    // each pixel takes the colour with the copy's alpha.
    const auto original = image.createCopy();
    juce::Graphics g(image);
    g.setColour(colour);
    g.drawImageAt(original, 0, 0, true);
}
} // namespace

juce::Result recolour(juce::String& svgText, const ArchiveContents::Recolouring& recolouring)
{
    for (const auto& [from, to] : recolouring)
    {
        // Replacements made earlier in the loop stay in svgText on failure, and a later "from" can
        // match an earlier "to".
        if (!svgText.containsIgnoreCase(from))
            return juce::Result::fail("colour " + from + " not found");

        svgText = svgText.replace(from, to, true);
    }

    return juce::Result::ok();
}

juce::Result checkSvg(const juce::String& svgText)
{
    return parse(svgText) != nullptr ? juce::Result::ok() : juce::Result::fail("not a drawable SVG");
}

juce::Result renderPng(const juce::String& svgText, int width, int height, ArchiveContents::Tone tone,
                       juce::MemoryBlock& png)
{
    const auto drawable = parse(svgText);
    if (drawable == nullptr)
        return juce::Result::fail("not a drawable SVG");

    const auto canvas = canvasOf(*drawable);
    if (canvas.isEmpty())
        return juce::Result::fail("empty SVG canvas");

    // Cleared to transparent, so the margins of the centred fit stay empty: a 24x12 view box into
    // 32x32 scales by 32/24 to 32x16, leaving 8-pixel bands above and below.
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        const auto fit = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                             .getTransformToFit(canvas, juce::Rectangle<float>((float)width, (float)height));
        drawable->draw(g, 1.0f, fit);
    }

    using ArchiveContents::Tone;

    if (tone == Tone::grey || tone == Tone::greyPressed)
    {
        image.desaturate();
        tint(image, juce::Colours::white.withAlpha(0.35f));
    }

    // For greyPressed the darkening comes after the grey step, over the whitened pixels.
    if (tone == Tone::pressed || tone == Tone::greyPressed)
        tint(image, juce::Colours::black.withAlpha(0.3f));

    png.reset();
    juce::MemoryOutputStream stream(png, false);
    if (!juce::PNGImageFormat().writeImageToStream(image, stream))
        return juce::Result::fail("PNG encoding failed");

    return juce::Result::ok();
}
} // namespace Pictures
