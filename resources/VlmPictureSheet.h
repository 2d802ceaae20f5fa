// Pictures for a person to look at: a contact sheet of every picture file
// (strips as grids of their frames, fonts with a sample text set through their
// width table) and a preview of the editor put together from the files.
#pragma once

#include "VlmPictureKit.h"

#include <map>

namespace vlmpic
{
using PictureFiles = std::map<juce::String, juce::Image>;
// Reads every picture file (and the logo) from folder, by file name.
bool loadPictureFiles(const juce::File& folder, PictureFiles& images, juce::String& error);

// Both read the picture files from folder; a missing file is reported.
// The sheet shows the pictures whose file name contains only (all for an empty text).
bool makeSheet(const juce::File& folder, const Typefaces& faces, const juce::String& only, juce::Image& sheet,
               juce::String& error);
// The preview at scale times the editor's size: the panel alone, or with every control.
bool makePreview(const juce::File& folder, int scale, bool withControls, juce::Image& preview, juce::String& error);

// Sets text in a bitmap font image, as the editor's text widgets do: glyph k at
// the sum of the widths before it, each advance its width plus spacing.
int bitmapTextWidth(const juce::String& text, int spacing);
void drawBitmapText(juce::Graphics& g, const juce::Image& font, const juce::String& text, int x, int y, int spacing);
} // namespace vlmpic
