/*
 * Supplies the flat-coloured test pictures and turns a colour seen in a snapshot back into the
 * frame, glyph or row it stands for. CopyProbePictures has to fill the folder first, because
 * ProbeImage loads from the copy and the size and decoding helpers build on ProbeImage. Decoding
 * needs the picture's number as well as the colour; for the set's own files it is read from a
 * pixel and kept by file name, while an extra strip's number is passed in by the caller.
 */
#include "ProbePictures.h"

#include "HvPluginDesc.h"
#include "UiTestEnvironment.h"
#include "VlmProbeColour.h"

#include <map>
#include <string>

namespace uitest
{
const char* const kDial = "Halvorn_STANDARDS_dial.png";
const char* const kSelectButton = "Halvorn_Standards_SelectButton.png";
const char* const kMonitorButton = "Halvorn_KQ_MONITORbutton.png";
const char* const kVerticalLabels = "Halvorn_KQ_DISPLAYlabels_VERTICAL.png";
const char* const kMarker = "Halvorn_STANDARD_meterslider_L.png";
const char* const kOutputMeter = "Halvorn_QD_OUTPUTmeter.png";
const char* const kGateLevelMeter = "Halvorn_QT_dynmeter_brightgreen.png";
const char* const kGateGainMeter = "Halvorn_QT_dynmeter_darkblue.png";
const char* const kBlueFont = "Halvorn_STANDARDS_displayfont_blue.png";
const char* const kSelectionFont = "Halvorn_STANDARDS_displayfont_blueneg.png";
const char* const kRedFont = "Halvorn_STANDARDS_displayfont_red.png";
const char* const kPanel = "halvorn_VELMORA_panel.png";
const char* const kBypassButton = "Halvorn_STANDARDS_TB_BYPASS.png";

namespace
{
// Each probe file names its picture in every pixel (the top left one will
// do). Kept: the tests decode many pixels, and the pictures never change.
int PictureNumberOf(const char* name)
{
    static std::map<std::string, int> numbers;
    const auto known = numbers.find(name);
    if (known != numbers.end())
        return known->second;
    const int number = vlmpic::probePictureOf(ProbeImage(name).getPixelAt(0, 0));
    numbers[name] = number;
    return number;
}
}

bool CopyProbePictures(const juce::File& folder)
{
    const juce::Array<juce::File> files =
        juce::File(VLM_GUI_PROBE_FOLDER).findChildFiles(juce::File::findFiles, false, "*.png");
    // An empty folder counts as a failure, so that tests do not run without pictures.
    if (files.isEmpty())
        return false;
    for (const juce::File& file : files)
        if (!file.copyFileTo(folder.getChildFile(file.getFileName())))
            return false;
    return true;
}

juce::Image ProbeImage(const char* name)
{
    return juce::ImageFileFormat::loadFrom(ProbeFolder().getChildFile(name));
}

int FontHeight()
{
    return ProbeImage(kBlueFont).getHeight();
}

HvPictureFit ProbeFit(const char* name, int frames)
{
    const juce::Image image = ProbeImage(name);
    // Whole-number division: a strip 200 pixels high with 10 frames gives frames of 20, so frames
    // must not be zero.
    return HvPictureFit::scaledInto(1, frames, image.getWidth(), image.getHeight() / frames);
}

int FrameOf(const char* name, juce::Colour c)
{
    return vlmpic::probeIndexOf(c, PictureNumberOf(name));
}

int GlyphOf(const char* fontName, juce::Colour c)
{
    return FrameOf(fontName, c);
}

int RowOf(const char* name, juce::Colour c)
{
    return FrameOf(name, c);
}

juce::File WriteExtraStrip(const juce::File& folder, int frames, int frameWidth, int frameHeight, int pictureNumber)
{
    juce::Image image(juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the image is
        // encoded.
        juce::Graphics g(image);
        for (int frame = 0; frame < frames; ++frame)
        {
            g.setColour(vlmpic::probeColour(pictureNumber, frame));
            // Frames are stacked downwards: with a height of 20, frame 3 fills rows 60 to 79.
            g.fillRect(0, frame * frameHeight, frameWidth, frameHeight);
        }
    }
    const juce::File file = folder.getChildFile("extra-" + juce::String(frames) + ".png");
    juce::FileOutputStream out(file);
    // An empty File tells the caller that opening or writing failed.
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out) ? file : juce::File();
}

int FrameOfPicture(int pictureNumber, juce::Colour c)
{
    return vlmpic::probeIndexOf(c, pictureNumber);
}
}
