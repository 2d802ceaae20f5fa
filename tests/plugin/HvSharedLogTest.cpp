/*
 * Checks the one log that the instances in a process share: the first acquire reads the
 * preferences and opens the file with a banner, later ones join it, and the last release closes
 * it. The log's settings and the HOME variable are process-wide, so the fixture sets them before
 * and after each test. A test that expects a file makes the product folder before it acquires,
 * since opening the log does not create it. The last tests cover several threads at once, lines
 * queued for the message thread, and a FIFO in place of the file.
 */
#include "HangWatchdog.h"
#include "HvLog.h"
#include "HvPluginDesc.h"
#include "HvSharedLog.h"
#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const int kInitialDecor = kHvLogDecorTime | kHvLogDecorTag | kHvLogDecorNewlineAfter;
// Stops before the level number, so that it is found whatever the level.
const char kBanner[] = "============================== Log started at level";

// Each test has a HOME of its own and starts from the log's initial settings;
// it must give back every holder it acquires.
class HvSharedLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = plugintest::NewFolder("sharedlog-");
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        HvLogClose();
        HvLogSetLevel(kHvLogInfo);
        HvLogSetDecor(kInitialDecor);
        HvLogSetFlushLevel(kHvLogError);
    }

    void TearDown() override
    {
        // Checked before the close below, which would hide a holder that was not given back and
        // which keeps the log from staying open into the next test.
        EXPECT_FALSE(HvLogIsOpen()) << "a test left the shared log open";
        HvLogClose();
        HvLogSetLevel(kHvLogInfo);
        HvLogSetDecor(kInitialDecor);
        HvLogSetFlushLevel(kHvLogError);
        setenv("HOME", plugintest::Home().getFullPathName().toRawUTF8(), 1);
    }

    // The product folder, as creating the preferences file leaves it.
    juce::File MakeProductFolder()
    {
        juce::File folder = HvGetUserDataFolder("Halvorn").getChildFile("Velmora 6");
        EXPECT_TRUE(folder.createDirectory().wasOk());
        return folder;
    }

    static juce::File LogFile() { return HvSharedLog::getLogFile(VlmPluginDesc); }

    static int CountBanners(const juce::String& text)
    {
        int count = 0;
        // indexOf gives -1 when there is no further match; searching from i + 1 moves past the
        // banner just found.
        for (int i = text.indexOf(kBanner); i >= 0; i = text.indexOf(i + 1, kBanner))
            ++count;
        return count;
    }

    juce::File home;
};
}

TEST_F(HvSharedLogTest, LogFileIsNamedAfterTheProductInItsUserFolder)
{
    EXPECT_EQ(LogFile(), home.getChildFile(".config/Halvorn/Velmora 6/Velmora 6 log.txt"));
}

TEST_F(HvSharedLogTest, LevelZeroCreatesNoFileAndLeavesTheLogClosed)
{
    MakeProductFolder();
    juce::PropertySet prefs;
    // Set to a level other than 0 first, so that the 0 expected below must come from the empty
    // preferences.
    HvLogSetLevel(kHvLogDetailed);
    HvSharedLog* log = HvSharedLog::acquire(prefs);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(HvLogGetLevel(), 0);
    EXPECT_FALSE(HvLogIsOpen());
    EXPECT_FALSE(LogFile().exists());
    // Decorations and flush level are only read for a log that opens.
    EXPECT_EQ(HvLogGetDecor(), kInitialDecor);
    // acquire gave a holder although no file was opened, so it has to be given back all the same.
    HvSharedLog::release();
}

TEST_F(HvSharedLogTest, PreferencesSetLevelDecorationsAndFlushLevelAndTheBannerIsWritten)
{
    MakeProductFolder();
    juce::PropertySet prefs;
    // This 9 and the one for the flush level are out of range and both come back as 5.
    prefs.setValue("LogLevel", 9);
    // Without the time decoration the lines have a fixed text that can be compared whole.
    prefs.setValue("LogDecor", kHvLogDecorTag | kHvLogDecorNewlineAfter);
    prefs.setValue("LogFlushLevel", 9);
    HvSharedLog::acquire(prefs);
    EXPECT_EQ(HvLogGetLevel(), 5);
    EXPECT_EQ(HvLogGetDecor(), kHvLogDecorTag | kHvLogDecorNewlineAfter);
    EXPECT_EQ(HvLogGetFlushLevel(), 5);
    ASSERT_TRUE(HvLogIsOpen());
    HvLogInfo("HvProcessor", "hello %.1f", 1.5);
    HvSharedLog::release();
    EXPECT_FALSE(HvLogIsOpen());

    const juce::String text = LogFile().loadFileAsString();
    EXPECT_TRUE(text.startsWith("\n")) << text;
    EXPECT_TRUE(text.contains("HvLog ============================== Log started at level 5\n")) << text;
    EXPECT_TRUE(text.endsWith("HvProcessor hello 1.5\n")) << text;
}

TEST_F(HvSharedLogTest, MissingDecorationKeysKeepTheCurrentSettings)
{
    MakeProductFolder();
    juce::PropertySet prefs;
    prefs.setValue("LogLevel", 2);
    // These differ from what SetUp chose, so keeping them can be told from a return to the initial
    // settings.
    HvLogSetDecor(kHvLogDecorThread);
    HvLogSetFlushLevel(kHvLogCritical);
    HvSharedLog::acquire(prefs);
    EXPECT_EQ(HvLogGetLevel(), 2);
    EXPECT_EQ(HvLogGetDecor(), kHvLogDecorThread);
    EXPECT_EQ(HvLogGetFlushLevel(), kHvLogCritical);
    EXPECT_TRUE(HvLogIsOpen());
    HvSharedLog::release();
}

TEST_F(HvSharedLogTest, ReadsARealPreferencesFile)
{
    juce::File folder = MakeProductFolder();
    juce::File file = folder.getChildFile("Velmora 6 Prefs.xml");
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"LogLevel\" val=\"4\"/>\n"
                                     "  <VALUE name=\"LogDecor\" val=\"4\"/>\n</PROPERTIES>\n"));
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off timed saving of the preferences file.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile prefs(file, options);
    HvSharedLog::acquire(prefs);
    EXPECT_EQ(HvLogGetLevel(), 4);
    EXPECT_EQ(HvLogGetDecor(), 4);
    EXPECT_TRUE(HvLogIsOpen());
    HvSharedLog::release();
    EXPECT_TRUE(LogFile().loadFileAsString().contains("Log started at level 4"));
}

TEST_F(HvSharedLogTest, FileThatCannotBeOpenedLeavesTheLogClosedAndMakesNoFolder)
{
    juce::PropertySet prefs;
    prefs.setValue("LogLevel", 3);
    HvSharedLog::acquire(prefs);
    EXPECT_FALSE(HvLogIsOpen());
    EXPECT_FALSE(LogFile().getParentDirectory().exists());
    HvSharedLog::release();
}

TEST_F(HvSharedLogTest, TwoInstancesShareOneLogThatTheLastReleaseCloses)
{
    MakeProductFolder();
    juce::PropertySet first;
    first.setValue("LogLevel", 3);
    juce::PropertySet second;  // the first instance's preferences decide
    HvSharedLog* a = HvSharedLog::acquire(first);
    HvSharedLog* b = HvSharedLog::acquire(second);
    EXPECT_EQ(a, b);
    // The empty second set would give level 0 if it were read.
    EXPECT_EQ(HvLogGetLevel(), 3);
    HvSharedLog::release();
    EXPECT_TRUE(HvLogIsOpen());
    HvSharedLog::release();
    EXPECT_FALSE(HvLogIsOpen());
    EXPECT_EQ(CountBanners(LogFile().loadFileAsString()), 1);

    // The next first instance opens it again and appends.
    HvSharedLog::acquire(first);
    EXPECT_TRUE(HvLogIsOpen());
    HvSharedLog::release();
    EXPECT_EQ(CountBanners(LogFile().loadFileAsString()), 2);
}

TEST_F(HvSharedLogTest, ReleaseWithoutAcquireDoesNothing)
{
    MakeProductFolder();
    // This must not count below zero: the acquire that follows still has to be the first, which
    // opens the log, and its one release the last.
    HvSharedLog::release();
    juce::PropertySet prefs;
    prefs.setValue("LogLevel", 3);
    HvSharedLog::acquire(prefs);
    HvSharedLog::release();
    EXPECT_FALSE(HvLogIsOpen());
    HvSharedLog::release();
    EXPECT_FALSE(HvLogIsOpen());
}

TEST_F(HvSharedLogTest, InstancesCreatedAndDestroyedAtOnceShareOneHolder)
{
    MakeProductFolder();
    juce::PropertySet prefs;
    prefs.setValue("LogLevel", 3);
    constexpr int kThreads = 8;
    // Sized in advance, so each thread writes an element of its own and no lock is needed.
    std::vector<HvSharedLog*> holders(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { holders[static_cast<size_t>(i)] = HvSharedLog::acquire(prefs); });
    for (auto& t : threads)
        t.join();
    // The vector is used again for the releasing threads. These start only after every acquire is
    // done, which is why the log opens once and a single banner is expected.
    threads.clear();
    for (HvSharedLog* h : holders)
        EXPECT_EQ(h, holders[0]);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([] { HvSharedLog::release(); });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(HvLogIsOpen());
    EXPECT_EQ(CountBanners(LogFile().loadFileAsString()), 1);
}

TEST_F(HvSharedLogTest, TheMessageThreadWritesWhatTheAudioThreadQueued)
{
    MakeProductFolder();
    juce::PropertySet prefs;
    prefs.setValue("LogLevel", 5);
    // With flushing at the highest level, text missing from the file is still queued, not held in
    // a file buffer.
    prefs.setValue("LogFlushLevel", 5);
    prefs.setValue("LogDecor", kHvLogDecorTag | kHvLogDecorNewlineAfter);
    HvSharedLog::acquire(prefs);
    ASSERT_TRUE(HvLogIsOpen());
    std::thread audio([] { HvLogError("HvfxC", "from the audio thread"); });
    audio.join();
    EXPECT_FALSE(LogFile().loadFileAsString().contains("from the audio thread"));

    // The holder's timer drains the ring on the message thread.
    for (int i = 0; i < 200 && !LogFile().loadFileAsString().contains("from the audio thread"); ++i)
        plugintest::PumpMessages(HvSharedLog::kDrainIntervalMs / 4);
    // The loop gives up after 200 pumps of a quarter interval, about fifty drain intervals, so a
    // drain that never comes fails here instead of hanging.
    EXPECT_TRUE(LogFile().loadFileAsString().endsWith("HvfxC from the audio thread\n"));
    HvSharedLog::release();
}

TEST_F(HvSharedLogTest, AFifoAtTheLogPathIsNeitherWaitedOnNorWrittenTo)
{
    // Without a reader, a plain open for writing would block; with one it would succeed, and log
    // lines would go down the pipe.
    for (const bool withReader : { false, true })
    {
        SCOPED_TRACE(withReader ? "a FIFO that something reads" : "a FIFO that nothing reads");
        MakeProductFolder();
        const std::string fifo = LogFile().getFullPathName().toStdString();
        ::unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // O_NONBLOCK lets the read end open at once although there is no writer.
        const int reader = withReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(reader >= 0, withReader);
        juce::PropertySet prefs;
        prefs.setValue("LogLevel", 3);
        {
            HangWatchdog watchdog("opening the log on a FIFO");
            HvSharedLog::acquire(prefs);
        }
        EXPECT_FALSE(HvLogIsOpen());
        HvLogError("HvProcessor", "nowhere to go");
        HvSharedLog::release();
        if (reader >= 0)
        {
            char byte;
            // read gives 0 when no writer has the FIFO open and -1 when one has but nothing is
            // waiting; 1 would mean a byte was written.
            EXPECT_LE(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
            ::close(reader);
        }
    }
}
