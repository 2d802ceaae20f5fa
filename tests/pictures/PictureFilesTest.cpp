// The picture files the build makes: their names (as the editor loads them,
// case and all), sizes and frame counts, and that every build makes the same
// bytes.
#include "PictureTestSupport.h"

#include <set>

namespace
{
using namespace picturetest;

// One row of the table the tests below loop over. Height is that of the whole strip, not of one
// frame: the dial's 72 * 131 = 9432 rows over 131 frames give 72 rows each. A picture that is
// added, renamed or resized needs its row changed here too.
struct ExpectedFile
{
    const char* name;
    int width, height, frames;
};

// Strips and pictures at twice their control's size (from the editor's
// layout); the fonts, meter bars and the threshold marker at their own size.
const ExpectedFile kExpected[] = {
    { "Halvorn_STANDARDS_dial.png", 88, 72 * 131, 131 },        // knob 44 x 36
    { "Halvorn_Standards_SelectButton.png", 64, 64 * 2, 2 },    // 32 x 32
    { "Halvorn_KQ_MONITORbutton.png", 116, 64 * 4, 4 },         // 58 x 32
    { "Halvorn_KQ_DISPLAYlabels_HORIZONTAL.png", 798, 26 * 4, 4 }, // 399 x 13
    { "Halvorn_KQ_DISPLAYlabels_VERTICAL.png", 44, 368 * 14, 14 }, // 22 x 184
    { "Halvorn_STANDARD_meterslider_L.png", 14, 14, 1 },        // the marker, in a 14 wide track
    { "Halvorn_QD_OUTPUTmeter.png", 11, 109, 1 },
    { "Halvorn_QT_dynmeter_brightgreen.png", 11, 73, 1 },
    { "Halvorn_QT_dynmeter_darkblue.png", 11, 73, 1 },
    { "Halvorn_STANDARDS_displayfont_blue.png", 567, 12, 1 },
    { "Halvorn_STANDARDS_displayfont_blueneg.png", 567, 12, 1 },
    { "Halvorn_STANDARDS_displayfont_red.png", 567, 12, 1 },
    { "halvorn_VELMORA_panel.png", 1536, 536, 1 },               // 768 x 268
    { "Halvorn_KQ_DISPLAYgridMONO.png", 786, 354, 1 },           // 393 x 177
    { "Halvorn_STANDARDS_TB_BYPASS.png", 94, 60 * 4, 4 },        // 47 x 30
    { "Halvorn_STANDARDS_TB_UNDO.png", 82, 60 * 2, 2 },          // 41 x 30
    { "Halvorn_STANDARDS_TB_COPY.png", 82, 60 * 2, 2 },
    { "Halvorn_STANDARDS_TB_CACHE_A.png", 42, 60 * 4, 4 },       // 21 x 30
    { "Halvorn_STANDARDS_TB_CACHE_B.png", 42, 60 * 4, 4 },
    { "Halvorn_STANDARDS_TB_PREVIOUS.png", 42, 60 * 2, 2 },
    { "Halvorn_STANDARDS_TB_NEXT.png", 42, 60 * 2, 2 },
    { "Halvorn_STANDARDS_TB_PRESET_2st.png", 82, 60 * 2, 2 },
    { "Halvorn_STANDARDS_TB_TOOLS_2st.png", 82, 60 * 2, 2 },
    { "Halvorn_VELMORA_aboutlogo.png", 254, 114, 1 },            // the About box's logo
};

std::set<juce::String> pngNamesIn(const juce::File& folder)
{
    std::set<juce::String> names;
    // The pattern takes files of any type, so a stray non-picture file also counts as a name.
    // Subfolders are not searched.
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        names.insert(file.getFileName());
    return names;
}

TEST(PictureFiles, TheBuildFolderHoldsExactlyTheExpectedNames)
{
    std::set<juce::String> expected;
    for (const auto& e : kExpected)
        expected.insert(e.name);
    // Set equality fails on a missing file and on an extra one, whatever order the folder lists
    // them in. Names that differ only in case count as different.
    EXPECT_EQ(pngNamesIn(builtGuiFolder()), expected);
}

TEST(PictureFiles, EachHasItsSizeAndWholeFrames)
{
    for (const auto& e : kExpected)
    {
        SCOPED_TRACE(e.name);
        const auto image = loadBuilt(e.name);
        // Stops the whole test at the first picture that doesn't load, since the checks below
        // would only measure a null image.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), e.width);
        EXPECT_EQ(image.getHeight(), e.height);
        // frameOf divides the height by the frame count in whole numbers, so a remainder would
        // leave rows that belong to no frame.
        EXPECT_EQ(image.getHeight() % e.frames, 0);
        // This asks about the pixel format, not about transparent pixels, so it holds for the
        // fully opaque panel as well.
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

// Probes are held to the same table as the real pictures, so the two sets agree without being
// compared directly.
TEST(PictureFiles, ProbeSetMatchesTheRealSetInNamesAndSizes)
{
    for (const auto& e : kExpected)
    {
        if (juce::String(e.name).contains("aboutlogo"))
            continue; // the logo is carried in the module, not loaded from the folder
        SCOPED_TRACE(e.name);
        const auto probe = juce::ImageFileFormat::loadFrom(builtProbeFolder().getChildFile(e.name));
        ASSERT_TRUE(probe.isValid());
        EXPECT_EQ(probe.getWidth(), e.width);
        EXPECT_EQ(probe.getHeight(), e.height);
    }
}

TEST(PictureFiles, TwoRunsWriteTheSameBytesAsTheBuild)
{
    TempFolder first, second;
    for (const auto* folder : { &first, &second })
    {
        const auto run = runGenerator({ "--out", folder->get().getChildFile("gui").getFullPathName(), "--probe",
                                        folder->get().getChildFile("probe").getFullPathName() });
        // A program that could not be started reports -1 and stops the test here, before any files
        // are compared.
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    for (const auto& e : kExpected)
    {
        SCOPED_TRACE(e.name);
        const auto a = first.get().getChildFile("gui").getChildFile(e.name);
        // sameBytes is false when either file can't be read, so a picture that a run failed to
        // write fails here too.
        EXPECT_TRUE(sameBytes(a, second.get().getChildFile("gui").getChildFile(e.name)));
        EXPECT_TRUE(sameBytes(a, builtGuiFolder().getChildFile(e.name)));
    }
    // Probe names come from the build's folder, but the bytes are compared between the two runs
    // only.
    for (const auto& name : pngNamesIn(builtProbeFolder()))
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(sameBytes(first.get().getChildFile("probe").getChildFile(name),
                              second.get().getChildFile("probe").getChildFile(name)));
    }
}

TEST(PictureFiles, MissingFontFilesFailTheRunAndNameTheFile)
{
    TempFolder out, noFonts;
    const auto run = runGenerator({ "--out", out.get().getFullPathName(), "--fonts", noFonts.get().getFullPathName() });
    // A program that never started would pass this check with its -1, but its output would be
    // empty and fail the two text checks below.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("font file missing")) << run.output;
    EXPECT_TRUE(run.output.contains(noFonts.get().getFullPathName())) << run.output;
    // The output folder itself is passed to --out, so a single picture left there by the failed
    // run shows up.
    EXPECT_TRUE(pngNamesIn(out.get()).empty());
}

TEST(PictureFiles, SheetAndPreviewCommandsWriteTheirPictures)
{
    TempFolder out;
    const auto sheet = out.get().getChildFile("sheet.png");
    const auto preview = out.get().getChildFile("preview.png");
    const auto folder = builtGuiFolder().getFullPathName();
    ASSERT_EQ(runGenerator({ "--sheet", folder, sheet.getFullPathName() }).exitCode, 0);
    ASSERT_EQ(runGenerator({ "--preview", folder, preview.getFullPathName(), "--scale", "2" }).exitCode, 0);
    const auto previewImage = juce::ImageFileFormat::loadFrom(preview);
    // An image that failed to load has width 0, so the size checks also prove that the preview was
    // written. At scale 2 the 768 x 268 panel gives 1536 x 536.
    EXPECT_EQ(previewImage.getWidth(), 2 * 768);
    EXPECT_EQ(previewImage.getHeight(), 2 * 268);
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(sheet).isValid());
}
} // namespace
