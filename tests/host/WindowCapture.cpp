/*
 * Captures an X window by running ImageMagick's import into a PNG file and loading that file back.
 * It then measures a picture pixel by pixel, either counting its distinct colours or finding the
 * share of pixels that pass a test.
 */
#include "WindowCapture.h"

#include <set>

namespace WindowCapture
{
juce::Image capture (unsigned long windowId, const juce::File& pngFile)
{
    // Deleting first stops a failed capture from reading back an older picture.
    pngFile.deleteFile();

    // ImageMagick's import reads the window's contents with its children from the server.
    juce::ChildProcess import;
    const juce::StringArray command { "import", "-window", "0x" + juce::String::toHexString (static_cast<juce::int64> (windowId)),
                                      "png:" + pngFile.getFullPathName() };

    // If the process fails to start, runs past 10 s or exits non-zero, the result is an invalid
    // image.
    if (! import.start (command, 0) || ! import.waitForProcessToFinish (10000) || import.getExitCode() != 0)
        return {};

    return juce::ImageFileFormat::loadFrom (pngFile);
}

namespace
{
    void forEachPixel (const juce::Image& picture, const std::function<void (juce::Colour)>& visit)
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                visit (pixels.getPixelColour (x, y));
    }
}

int countDistinctColours (const juce::Image& picture)
{
    std::set<juce::uint32> colours;
    // Alpha is forced to opaque, so colours that differ only in alpha count once.
    forEachPixel (picture, [&] (juce::Colour c)
                  { colours.insert (c.getARGB() | 0xff000000u); });
    return static_cast<int> (colours.size());
}

float shareOfPixels (const juce::Image& picture, const std::function<bool (juce::Colour)>& test)
{
    // A null picture has no area to divide by.
    if (picture.isNull())
        return 0.0f;

    int matching = 0;
    forEachPixel (picture, [&] (juce::Colour c)
                  { matching += test (c) ? 1 : 0; });
    return static_cast<float> (matching) / static_cast<float> (picture.getWidth() * picture.getHeight());
}
}
