/*
 * Tells null images from decoded ones with the toolkit's own null check.
 */
#include "zt/ImageHelpers.h"

namespace zt
{

bool isInvalidImage(const juce::Image& image)
{
    return image.isNull();
}

} // namespace zt
