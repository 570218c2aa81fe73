#pragma once

#include <juce_core/juce_core.h>

// The script that the editor evaluates in the page on every timer tick. The readings are
// in decibels, in the order the page's updateMeters takes them.
juce::String makeMeterScript (float inputLevelDb, float outputLevelDb,
                              float gainReductionDb, float envelopeDb);
