#pragma once

#include <juce_graphics/juce_graphics.h>

/** The product's colours. The editor draws with these and three fixed colours besides (the value
    boxes' outline, and the brand mark's black shadow and white edge), and the renderer's plots use
    the same ones, so that plot and plug-in look like one product. */
namespace tessavore::editor::palette
{
inline const juce::Colour bgOuter { 0xff0a0c0f };
inline const juce::Colour bgInner { 0xff101217 };
inline const juce::Colour panelFill { 0xff15181e };
inline const juce::Colour panelStroke { 0xff2c313c };
inline const juce::Colour textPrimary { 0xffe9edf3 };
inline const juce::Colour textSecondary { 0xff97a0ae };
inline const juce::Colour accent { 0xff8eb6ff };
inline const juce::Colour barTrack { 0xff2a303a };
inline const juce::Colour valueChip { 0xff1b1f26 };
inline const juce::Colour goldDark { 0xff896223 };
inline const juce::Colour goldMid { 0xffcda048 };
inline const juce::Colour goldLight { 0xffffe296 };
} // namespace tessavore::editor::palette
