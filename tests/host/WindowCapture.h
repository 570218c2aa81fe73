#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Pictures of what the X server shows in a window, embedded windows of other processes
// included (which JUCE's own component snapshots never see).
namespace WindowCapture
{
// Writes the window's picture to the PNG file and reads it back; an invalid image when
// the capture failed.
juce::Image capture (unsigned long windowId, const juce::File& pngFile);

int countDistinctColours (const juce::Image& picture);

// The share of the picture's pixels, 0 to 1, for which the test holds.
float shareOfPixels (const juce::Image& picture, const std::function<bool (juce::Colour)>& test);
}
