// The editor's pictures are outside input: any file of the installed gui
// folder (/opt/Halvorn/Velmora 6/gui) may be damaged, cut short, of a foreign
// kind or size, or no file at all. Each case puts a gui folder of its own in
// place of the installed one, in a private mount namespace whose /opt is an
// empty memory file system, and runs the built module in the test host there
// (a process of its own, so that a crash or a hang is seen and not suffered):
// the editor must open and be drawn every time, each picture it cannot use
// must be logged by name and why, and every other picture must be drawn. The
// probe pictures (one flat colour per picture) tell from the screenshot which
// pictures were drawn.
#include "HostTestSupport.h"
#include "HostilePictures.h"
#include "VlmProbeColour.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using hostilepictures::CutToHalf;
using hostilepictures::FlipMiddleBit;

const char* const kProduct = "Velmora 6";
const char* const kInstalledGui = "/opt/Halvorn/Velmora 6/gui";
// No case may take the host longer than this; only a hang does.
const int kHangMsec = 60000;
// The address space the host may use where a case asks for a bound: the
// host with its editor needs about 300 MB, a 20000 x 20000 picture 1.6 GB.
const int kAddressSpaceKiB = 1 << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kSanitized = true;  // their shadow memory needs far more address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

// Where each picture shows in the editor (editor pixels), for the pictures
// whose place does not depend on the signal.
struct Witness
{
    const char* picture;
    juce::Rectangle<int> area;
};
const Witness kWitnesses[] = {
    { "halvorn_VELMORA_panel.png", { 740, 250, 28, 18 } },
    { "Halvorn_KQ_DISPLAYgridMONO.png", { 41, 67, 393, 177 } },
    { "Halvorn_STANDARDS_dial.png", { 655, 101, 44, 36 } },
    { "Halvorn_Standards_SelectButton.png", { 722, 42, 32, 32 } },
    { "Halvorn_KQ_MONITORbutton.png", { 565, 90, 58, 32 } },
    { "Halvorn_KQ_DISPLAYlabels_HORIZONTAL.png", { 36, 54, 399, 13 } },
    { "Halvorn_KQ_DISPLAYlabels_VERTICAL.png", { 19, 64, 22, 184 } },
    { "Halvorn_STANDARD_meterslider_L.png", { 548, 151, 14, 88 } },
    { "Halvorn_STANDARDS_displayfont_blue.png", { 655, 137, 44, 14 } },
    { "Halvorn_STANDARDS_TB_BYPASS.png", { 0, 0, 47, 30 } },
    { "Halvorn_STANDARDS_TB_UNDO.png", { 48, 0, 39, 30 } },
    { "Halvorn_STANDARDS_TB_COPY.png", { 88, 0, 39, 30 } },
    { "Halvorn_STANDARDS_TB_CACHE_A.png", { 128, 0, 19, 30 } },
    { "Halvorn_STANDARDS_TB_CACHE_B.png", { 148, 0, 19, 30 } },
    { "Halvorn_STANDARDS_TB_PREVIOUS.png", { 168, 0, 19, 30 } },
    { "Halvorn_STANDARDS_TB_NEXT.png", { 412, 0, 18, 30 } },
    { "Halvorn_STANDARDS_TB_PRESET_2st.png", { 432, 0, 37, 30 } },
    { "Halvorn_STANDARDS_TB_TOOLS_2st.png", { 471, 0, 40, 30 } },
};

juce::File RealSet()
{
    return juce::File(VLM_GUI_FOLDER);
}

juce::File ProbeSet()
{
    return juce::File(VLM_GUI_PROBE_FOLDER);
}

// The 23 picture files of the editor, by name (the probe set has exactly these).
juce::StringArray PictureNames()
{
    juce::StringArray names;
    for (const juce::File& f : ProbeSet().findChildFiles(juce::File::findFiles, false, "*.png"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

// What a case does to its gui folder (a copy of one of the sets), and which
// pictures it expects refused, with a part of the reason the log gives.
using Refusals = std::map<juce::String, juce::String>;
struct Case
{
    const char* name;
    bool probeSet;
    bool boundedAddressSpace;
    std::function<bool(const juce::File& gui, Refusals& refused)> spoil;
};

bool SpoilEach(const juce::File& gui, Refusals& refused, int parity, bool (*spoil)(const juce::File&),
               const char* reason)
{
    const juce::StringArray names = PictureNames();
    for (int i = parity; i < names.size(); i += 2)
    {
        if (!spoil(gui.getChildFile(names[i])))
            return false;
        refused[names[i]] = reason;
    }
    return true;
}

bool Replace(const juce::File& gui, Refusals& refused, const char* picture, const char* reason,
             const std::function<bool(const juce::File&)>& make)
{
    const juce::File file = gui.getChildFile(picture);
    refused[picture] = reason;
    return file.deleteFile() && make(file);
}

bool MakeSymlink(const juce::File& file, const char* target)
{
    return symlink(target, file.getFullPathName().toRawUTF8()) == 0;
}

const char* const kDamaged = "(damaged: ";
const char* const kSizeRefused = "(its size, ";

const Case kCases[] = {
    { "EveryPictureTheBuildDrawsIsTaken", false, false, [](const juce::File&, Refusals&) { return true; } },
    { "ProbePicturesAreTakenAndEachShows", true, false, [](const juce::File&, Refusals&) { return true; } },
    // Each picture has a bit flipped in one case and is cut short in another,
    // while the other half of the pictures are sound.
    { "ABitFlippedInTheMiddleOfEvenPictures", true, false,
      [](const juce::File& gui, Refusals& r) { return SpoilEach(gui, r, 0, FlipMiddleBit, kDamaged); } },
    { "ABitFlippedInTheMiddleOfOddPictures", true, false,
      [](const juce::File& gui, Refusals& r) { return SpoilEach(gui, r, 1, FlipMiddleBit, kDamaged); } },
    { "EvenPicturesCutToHalfTheirLength", true, false,
      [](const juce::File& gui, Refusals& r) { return SpoilEach(gui, r, 0, CutToHalf, kDamaged); } },
    { "OddPicturesCutToHalfTheirLength", true, false,
      [](const juce::File& gui, Refusals& r) { return SpoilEach(gui, r, 1, CutToHalf, kDamaged); } },
    { "AFifoAFolderAndDevicesInPlaceOfPictures", true, false,
      [](const juce::File& gui, Refusals& r) {
          return Replace(gui, r, "halvorn_VELMORA_panel.png", "(not a regular file)",
                         [](const juce::File& f) { return mkfifo(f.getFullPathName().toRawUTF8(), 0644) == 0; })
                 && Replace(gui, r, "Halvorn_STANDARDS_dial.png", "(not a regular file)",
                            [](const juce::File& f) { return f.createDirectory().wasOk(); })
                 && Replace(gui, r, "Halvorn_KQ_MONITORbutton.png", "(not a regular file)",
                            [](const juce::File& f) { return MakeSymlink(f, "/dev/zero"); })
                 && Replace(gui, r, "Halvorn_STANDARDS_TB_BYPASS.png", "(not a regular file)",
                            [](const juce::File& f) { return MakeSymlink(f, "/dev/urandom"); });
      } },
    { "AnEmptyFolder", true, false,
      [](const juce::File& gui, Refusals& r) {
          for (const juce::String& name : PictureNames())
          {
              if (!gui.getChildFile(name).deleteFile())
                  return false;
              r[name] = "(no such file)";
          }
          return true;
      } },
    { "PicturesOfSizesThatDoNotFitTheirUseOrOfAnotherKind", true, true,
      [](const juce::File& gui, Refusals& r) {
          using namespace hostilepictures;
          return Replace(gui, r, "halvorn_VELMORA_panel.png", kSizeRefused,
                         [](const juce::File& f) { return WriteDeclaredSize(f, 20000, 20000); })
                 && Replace(gui, r, "Halvorn_STANDARDS_dial.png", kSizeRefused,
                            [](const juce::File& f) { return WritePicture(f, 4000, 3); })
                 && Replace(gui, r, "Halvorn_KQ_DISPLAYgridMONO.png", kSizeRefused,
                            [](const juce::File& f) { return WritePicture(f, 1, 1); })
                 && Replace(gui, r, "Halvorn_STANDARDS_displayfont_blue.png", kSizeRefused,
                            [](const juce::File& f) { return WritePicture(f, 1, 1); })
                 && Replace(gui, r, "Halvorn_QD_OUTPUTmeter.png", kSizeRefused,
                            [](const juce::File& f) { return WritePicture(f, 4000, 3); })
                 && Replace(gui, r, "Halvorn_STANDARDS_TB_UNDO.png", kSizeRefused,
                            [](const juce::File& f) { return WriteDeclaredSize(f, 20000, 20000); })
                 && Replace(gui, r, "Halvorn_KQ_DISPLAYlabels_VERTICAL.png", "(damaged: more pixel data",
                            [](const juce::File& f) { return WriteInflatingTo(f, 44, 14 * 368, 256u << 20); })
                 && Replace(gui, r, "Halvorn_Standards_SelectButton.png", "(not a PNG file)", [](const juce::File& f) {
                        juce::Image image(juce::Image::RGB, 64, 128, true);
                        juce::FileOutputStream out(f);
                        return out.openedOk() && juce::JPEGImageFormat().writeImageToStream(image, out);
                    });
      } },
};

bool NamespacesAvailable()
{
    juce::ChildProcess probe;
    return probe.start(juce::StringArray { "unshare", "--user", "--map-root-user", "--mount", "true" })
           && probe.waitForProcessToFinish(kHangMsec) && probe.getExitCode() == 0;
}

// Inside the namespace: /opt becomes an empty memory file system, the case's
// folder is put where the installed gui folder would be, and the host opens
// the editor with HOME in the case's own folder.
const char* const kInside = R"(set -eu
mount -t tmpfs -o mode=0755 vlm-pictures /opt
mkdir -p "$1"
mount --bind "$2" "$1"
[ "$7" = 0 ] || ulimit -v "$7"
HOME="$3" exec "$4" screenshot "$5" --out "$6" --seconds 0.5 --json
)";

struct HostRun
{
    bool finished = false;
    juce::String output;
    juce::var report;
};

HostRun RunHost(const juce::File& gui, const juce::File& home, const juce::File& shot, bool bounded)
{
    juce::ChildProcess host;
    HostRun run;
    const juce::StringArray command { "unshare", "--user", "--map-root-user", "--mount", "sh", "-c", kInside, "sh",
                                      kInstalledGui, gui.getFullPathName(), home.getFullPathName(), VLM_HOST_CLI,
                                      PluginBundlePath(), shot.getFullPathName(),
                                      bounded && !kSanitized ? juce::String(kAddressSpaceKiB) : juce::String("0") };
    if (!host.start(command))
        return run;
    run.finished = host.waitForProcessToFinish(kHangMsec);
    if (!run.finished)
        host.kill();
    run.output = host.readAllProcessOutput();
    run.report = juce::JSON::parse(run.output.fromFirstOccurrenceOf("{", true, false));
    return run;
}

// A HOME whose preferences log at level Critical, where picture failures go.
juce::File MakeHome(const juce::File& caseFolder)
{
    const juce::File folder = caseFolder.getChildFile("home/.config/Halvorn").getChildFile(kProduct);
    EXPECT_TRUE(folder.createDirectory().wasOk());
    EXPECT_TRUE(folder.getChildFile(juce::String(kProduct) + " Prefs.xml")
                    .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                     "  <VALUE name=\"LogLevel\" val=\"1\"/>\n</PROPERTIES>\n"));
    return caseFolder.getChildFile("home");
}

juce::StringArray FailureLines(const juce::File& home)
{
    juce::StringArray lines;
    lines.addLines(home.getChildFile(".config/Halvorn").getChildFile(kProduct)
                       .getChildFile(juce::String(kProduct) + " log.txt")
                       .loadFileAsString());
    juce::StringArray failures;
    for (const juce::String& line : lines)
        if (line.contains("image load failed: "))
            failures.add(line);
    return failures;
}

// The probe set's picture numbers, read from the pictures themselves.
std::map<juce::String, int> ProbeNumbers()
{
    std::map<juce::String, int> numbers;
    for (const juce::String& name : PictureNames())
        numbers[name] = vlmpic::probePictureOf(
            juce::ImageFileFormat::loadFrom(ProbeSet().getChildFile(name)).getPixelAt(0, 0));
    return numbers;
}

bool Shows(const juce::Image& shot, juce::Rectangle<int> area, int pictureNumber)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (vlmpic::probeIndexOf(shot.getPixelAt(x, y), pictureNumber) >= 0)
                return true;
    return false;
}

// The case's name in place of its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class EditorPictures : public ::testing::TestWithParam<Case>
{
};
}

TEST_P(EditorPictures, TheEditorOpensAndDrawsTheRestWhateverThePicturesAre)
{
    if (!NamespacesAvailable())
        GTEST_SKIP() << "no user and mount namespaces here (unshare --user --map-root-user --mount): the editor "
                        "reads its pictures from /opt, which this test does not change";
    const Case& c = GetParam();
    const juce::File caseFolder = TestFolder().getChildFile(c.name);
    const juce::File gui = caseFolder.getChildFile("gui");
    ASSERT_TRUE(gui.createDirectory().wasOk());
    for (const juce::String& name : PictureNames())
        ASSERT_TRUE((c.probeSet ? ProbeSet() : RealSet()).getChildFile(name).copyFileTo(gui.getChildFile(name)));
    Refusals refused;
    ASSERT_TRUE(c.spoil(gui, refused));
    const juce::File home = MakeHome(caseFolder);
    const juce::File shot = caseFolder.getChildFile("editor.png");

    const HostRun run = RunHost(gui, home, shot, c.boundedAddressSpace);
    ASSERT_TRUE(run.finished) << "the host hangs:\n" << run.output;
    ASSERT_TRUE(static_cast<bool>(run.report["ok"])) << "the host did not show the editor:\n" << run.output;

    // Each refused picture by name and why, no other picture.
    const juce::String folder = juce::String(kInstalledGui) + "/";
    const juce::StringArray failures = FailureLines(home);
    const juce::String log = failures.joinIntoString("\n");
    for (const auto& [picture, reason] : refused)
        EXPECT_TRUE(log.contains(folder + picture + " " + reason)) << picture << " is not logged with " << reason
                                                                   << ":\n" << log;
    for (const juce::String& line : failures)
    {
        const juce::String picture =
            line.fromFirstOccurrenceOf(folder, false, false).upToFirstOccurrenceOf(" ", false, false);
        EXPECT_EQ(refused.count(picture), 1u) << picture << " was refused:\n" << log;
    }

    const juce::Image image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_EQ(image.getBounds(), juce::Rectangle<int>(768, 268));
    if (!c.probeSet)
        return;
    const std::map<juce::String, int> numbers = ProbeNumbers();
    for (const Witness& w : kWitnesses)
        EXPECT_EQ(Shows(image, w.area, numbers.at(w.picture)), refused.count(w.picture) == 0)
            << w.picture << (refused.count(w.picture) == 0 ? " is not drawn" : " is drawn although refused");
}

INSTANTIATE_TEST_SUITE_P(EachCase, EditorPictures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });
