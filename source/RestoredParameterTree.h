#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameter tree that a restored state document becomes, ready for replaceState.

    It is ValueTree::fromXml of the document with two changes, so that what the tree
    holds is what the parameters take:
    - a "value" of a child whose "id" names a parameter is replaced by the value that the
      parameter takes from it: clamped to the range (infinities to its ends) and snapped
      to its step, and the default where the text reads as no number (NaN);
    - a parameter that no child names gets a "PARAM" child at the end holding its current
      value, so the tree state keeps that value instead of resetting it to the default.
*/
juce::ValueTree makeRestoredParameterTree (const juce::XmlElement& document,
                                           const juce::AudioProcessorValueTreeState& state);
