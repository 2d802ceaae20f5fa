// The interface scale from the preferences file, through the built module: a
// stored value from 50 to 200 % is the size the view opens at; one outside is
// shown at the nearest of those and said once in the log, so that no value
// crashes the host, puts the view off the screen or makes it too small to
// reach the tools menu that would put it right. Each case opens the view on a
// preferences file of its own and opens the tools menu with a real click.
#include "HostEditorSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

namespace
{
struct ScaleCase
{
    int stored;
    int shown;  // percent
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.stored << " % shown at " << c.shown << " %";
}

const ScaleCase kScaleCases[] = {
    { 0, 100 },   { 1, 50 },     { 50, 50 },    { 99, 99 },    { 100, 100 },    { 175, 175 },
    { 200, 200 }, { 201, 200 },  { 400, 200 },  { 700, 200 },  { 850, 200 },    { 100000, 200 },
};

juce::File UserFolder()
{
    return juce::File(juce::String::fromUTF8(std::getenv("HOME")))
        .getChildFile(".config")
        .getChildFile("Halvorn")
        .getChildFile("Velmora 6");
}

// The preferences as the module reads them, with the log on at Error.
void WritePreferences(int interfaceScale)
{
    juce::XmlElement properties("PROPERTIES");
    for (const auto& [key, value] : { std::pair<const char*, int> { "InterfaceScale", interfaceScale }, { "LogLevel", 2 } })
    {
        juce::XmlElement* entry = properties.createNewChildElement("VALUE");
        entry->setAttribute("name", key);
        entry->setAttribute("val", value);
    }
    ASSERT_TRUE(UserFolder().createDirectory());
    ASSERT_TRUE(properties.writeTo(UserFolder().getChildFile("Velmora 6 Prefs.xml")));
}

int Scaled(int size, int percent)
{
    return static_cast<int>(std::lround(size * percent / 100.0));
}

class InterfaceScale : public ::testing::TestWithParam<ScaleCase>
{
};
}

TEST_P(InterfaceScale, OpensTheViewAtASizeWhoseToolsMenuCanBeReached)
{
    const ScaleCase c = GetParam();
    WritePreferences(c.stored);
    {
        auto plugin = LoadPluginUnderTest();
        ASSERT_NE(plugin, nullptr);
        plugin->Prepare(48000.0, 512);
        juce::String error;
        auto editor = HostedEditor::Open(*plugin, error);
        ASSERT_NE(editor, nullptr) << error;
        const juce::Rectangle<int> area = editor->ScreenArea();
        EXPECT_EQ(area.getWidth(), Scaled(768, c.shown));
        EXPECT_EQ(area.getHeight(), Scaled(268, c.shown));

        // The tools button (470, 0, 41 x 30 on the tool bar) opens its menu;
        // the menu's window ("menu") shows, and Escape closes it.
        juce::StringArray opening = OpenMenuAt(*editor, { Scaled(490, c.shown), Scaled(15, c.shown) });
        ASSERT_FALSE(opening.isEmpty());
        opening.addArray({ "key", "--window", "0", "Escape" });
        EXPECT_TRUE(Xdotool(opening));
    }
    const juce::StringArray log = juce::StringArray::fromLines(UserFolder().getChildFile("Velmora 6 log.txt").loadFileAsString());
    int said = 0;
    for (const juce::String& line : log)
        said += line.contains("InterfaceScale " + juce::String(c.stored) + " lies outside 50..200") ? 1 : 0;
    // 0 or less reads as 100, which needs no word.
    EXPECT_EQ(said, c.stored > 0 && c.shown != c.stored ? 1 : 0) << log.joinIntoString("\n");
}

INSTANTIATE_TEST_SUITE_P(Stored, InterfaceScale, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& param) { return "percent_" + std::to_string(param.param.stored); });
