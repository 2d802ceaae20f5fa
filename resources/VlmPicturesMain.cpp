// vlm-pictures: draws the interface pictures, and sheets to look at them.
//
//   vlm-pictures --out FOLDER [--probe FOLDER] [--fonts FOLDER]
//       writes every picture file and the About logo into FOLDER; with --probe
//       also the probe set (same files, flat colours) into the second folder.
//   vlm-pictures --sheet FOLDER OUT.png [--only TEXT] [--fonts FOLDER]
//       one PNG showing every picture file found in FOLDER (or those whose
//       name contains TEXT).
//   vlm-pictures --preview FOLDER OUT.png [--scale N] [--panel-only]
//       the editor put together from the files in FOLDER, at N times its size
//       (or only its panel).
//
// The typefaces are read from the installed TrueType files (VLM_FONT_FOLDER,
// or --fonts); a missing file ends the program with an error.
#include "VlmPictureSet.h"
#include "VlmPictureSheet.h"

#include <iostream>

namespace
{
int fail(const juce::String& message)
{
    std::cerr << "vlm-pictures: " << message << std::endl;
    return 1;
}

juce::String optionValue(const juce::StringArray& args, const juce::String& option, const juce::String& fallback)
{
    const int i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

juce::File fileArgument(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

int writePictures(const juce::StringArray& args, const vlmpic::Typefaces& faces)
{
    juce::String error;
    if (!vlmpic::writePictureSet(fileArgument(optionValue(args, "--out", {})), faces, error))
        return fail(error);
    const auto probe = optionValue(args, "--probe", {});
    if (probe.isNotEmpty() && !vlmpic::writeProbeSet(fileArgument(probe), error))
        return fail(error);
    return 0;
}

int writeSheet(const juce::StringArray& args, const vlmpic::Typefaces& faces)
{
    const int i = args.indexOf("--sheet");
    if (i + 2 >= args.size())
        return fail("usage: --sheet FOLDER OUT.png [--only TEXT]");
    juce::Image sheet;
    juce::String error;
    if (!vlmpic::makeSheet(fileArgument(args[i + 1]), faces, optionValue(args, "--only", {}), sheet, error)
        || !vlmpic::writePng(sheet, fileArgument(args[i + 2]), error))
        return fail(error);
    return 0;
}

int writePreview(const juce::StringArray& args)
{
    const int i = args.indexOf("--preview");
    if (i + 2 >= args.size())
        return fail("usage: --preview FOLDER OUT.png [--scale N] [--panel-only]");
    const int scale = juce::jlimit(1, 4, optionValue(args, "--scale", "1").getIntValue());
    juce::Image preview;
    juce::String error;
    if (!vlmpic::makePreview(fileArgument(args[i + 1]), scale, !args.contains("--panel-only"), preview, error)
        || !vlmpic::writePng(preview, fileArgument(args[i + 2]), error))
        return fail(error);
    return 0;
}

int run(const juce::StringArray& args)
{
    if (args.contains("--preview"))
        return writePreview(args);
    if (!args.contains("--out") && !args.contains("--sheet"))
        return fail("usage: --out FOLDER [--probe FOLDER] | --sheet FOLDER OUT.png | --preview FOLDER OUT.png");

    vlmpic::Typefaces faces;
    juce::String error;
    if (!vlmpic::loadTypefaces(juce::File(optionValue(args, "--fonts", VLM_FONT_FOLDER)), faces, error))
        return fail(error + " (install Debian's fonts-dejavu-core and fonts-dejavu-extra, see tools/install-deps.sh)");
    return args.contains("--sheet") ? writeSheet(args, faces) : writePictures(args, faces);
}
} // namespace

int main(int argc, char** argv)
{
    // Only the graphics classes are used; the initialiser gives JUCE's
    // singletons (the font engine's among them) an orderly end.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    return run(args);
}
