#pragma once

#include "SavedStateFields.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameter tree that a restored state becomes, ready for replaceState, built from
    the fields the state format has, so that what the tree holds is what the parameters take:
    - its type is the document's root tag, so that later saves write the same tag;
    - one "PARAM" child for each parameter that a PARAM child of the document names, in the
      order of their first appearance, holding the value that the parameter takes from the
      last of them: clamped to the range (infinities to its ends) and snapped to its step,
      and the default where the value is missing or does not start with a number (or is NaN);
    - a "PARAM" child, as text, for each PARAM child of the document that names no
      parameter (a later version's), in document order among the others: its id and value
      only, and only within the bounds of SavedStateFields;
    - a PARAM child for each parameter that the document does not name, in code-point order
      of the ids after those, holding its current value, so that the tree state keeps that
      value instead of resetting it to the default;
    - a "CustomState" child with the custom state data, when the document has some.
*/
juce::ValueTree makeRestoredParameterTree (const SavedStateFields& fields,
                                           const juce::AudioProcessorValueTreeState& state);
