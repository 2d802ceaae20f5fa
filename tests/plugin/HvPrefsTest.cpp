// The preferences file: defaults and limits at every read, a missing file,
// several instances sharing one file, the lock beside the file, and damaged
// files and FIFOs that must never hang, crash or stall the load.
#include "HangWatchdog.h"
#include "HvPrefs.h"
#include "HvPrefsFileCheck.h"
#include "LogCapture.h"
#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
class PrefsFileTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each one starts in a folder of its own. The two
    // inner folders do not exist yet; opening the preferences or the test itself has to create
    // them.
    juce::File file = plugintest::NewFolder("prefs").getChildFile("Halvorn").getChildFile("Velmora 6").getChildFile(
        "Velmora 6 Prefs.xml");

    // What a fresh instance reads from the file.
    std::unique_ptr<HvPrefs> Reopen() const { return std::make_unique<HvPrefs>(file); }
};

// A raw number put into the file under a key, and what that key's typed getter must return for it.
struct LimitCase
{
    const char* key;
    int stored;
    int expected;
};

// Goes through the typed getters, because the limits are applied there and getInt returns the raw
// number. A key without a branch of its own falls through to the vertical axis, so a new key in
// the table needs a new branch here.
int ReadTyped(const HvPrefs& prefs, const char* key)
{
    const juce::String k(key);
    if (k == HvPrefs::kInterfaceScale)
        return prefs.getInterfaceScale();
    if (k == HvPrefs::kMeterUpdateMsec)
        return prefs.getMeterUpdateMsec();
    if (k == HvPrefs::kKnobDragMode)
        return prefs.getKnobDragMode();
    if (k == HvPrefs::kLogLevel)
        return prefs.getLogLevel();
    if (k == HvPrefs::kGateHorizAxis)
        return prefs.getGateHorizAxis();
    return prefs.getGateVertAxis();
}

TEST_F(PrefsFileTest, StoredValuesReadBackWithEachKeysLimits)
{
    // The ranges these rows pin: 20 to 500 for the meter interval, 0 to 3 for the drag mode, 0 to
    // 5 for the log level, and 100 for a scale of 0 or below. The axes come back as stored, even
    // -2.
    const LimitCase cases[] = {
        { HvPrefs::kMeterUpdateMsec, 5, 20 },   { HvPrefs::kMeterUpdateMsec, 1000, 500 },
        { HvPrefs::kMeterUpdateMsec, 35, 35 },  { HvPrefs::kInterfaceScale, 0, 100 },
        { HvPrefs::kInterfaceScale, -50, 100 }, { HvPrefs::kInterfaceScale, 175, 175 },
        { HvPrefs::kKnobDragMode, 7, 3 },       { HvPrefs::kKnobDragMode, -1, 0 },
        { HvPrefs::kLogLevel, 9, 5 },           { HvPrefs::kLogLevel, -3, 0 },
        { HvPrefs::kGateHorizAxis, 7, 7 },      { HvPrefs::kGateVertAxis, -2, -2 },
    };
    for (const LimitCase& c : cases)
    {
        {
            // The block closes the writer first, so the value read afterwards comes from the file
            // and not from a view still open.
            HvPrefs writer(file);
            ASSERT_TRUE(writer.setInt(c.key, c.stored));
            // A writer stores what it gets; only reading limits.
            EXPECT_EQ(writer.getInt(c.key, -999), c.stored) << c.key;
        }
        EXPECT_EQ(ReadTyped(*Reopen(), c.key), c.expected) << c.key << " stored as " << c.stored;
    }
}

TEST_F(PrefsFileTest, MissingFileGivesEveryDefaultAndIsWrittenOnTheFirstChange)
{
    ASSERT_FALSE(file.exists());
    HvPrefs prefs(file);
    EXPECT_TRUE(file.existsAsFile()) << "opening creates the file and its folders";
    EXPECT_EQ(prefs.getInterfaceScale(), 100);
    EXPECT_EQ(prefs.getMeterUpdateMsec(), 50);
    EXPECT_EQ(prefs.getKnobDragMode(), 2);
    EXPECT_TRUE(prefs.getShowValuePopups());
    EXPECT_EQ(prefs.getLogLevel(), 0);
    EXPECT_EQ(prefs.getGateHorizAxis(), 0);
    EXPECT_EQ(prefs.getGateVertAxis(), 0);

    ASSERT_TRUE(prefs.setInt(HvPrefs::kKnobDragMode, 1));
    // Written at once, not 3 s later: the file already holds the key.
    EXPECT_TRUE(file.loadFileAsString().contains("KnobDragMode"));
    EXPECT_EQ(Reopen()->getKnobDragMode(), 1);
}

TEST_F(PrefsFileTest, KeyNamesAreCaseSensitive)
{
    {
        HvPrefs prefs(file);
        // Stored as a key of its own, so the real scale key stays absent and reads as its default
        // of 100.
        prefs.setInt("interfacescale", 150);
    }
    EXPECT_EQ(Reopen()->getInterfaceScale(), 100);
}

TEST_F(PrefsFileTest, AnInstanceSavingItsOlderViewKeepsWhatAnotherWrote)
{
    auto first = Reopen();
    auto second = Reopen();  // read before the first instance writes anything

    // Neither view knows what the other writes, so a save has to merge its change into what the
    // file holds now. If it replaced the file, second's save would lose the 150. The three values
    // differ from the defaults 100, 2 and 50, so a lost key shows at the end.
    first->setInt(HvPrefs::kInterfaceScale, 150);
    second->setInt(HvPrefs::kKnobDragMode, 0);
    first->setInt(HvPrefs::kMeterUpdateMsec, 100);
    // Closing saves whatever each view still holds, older view last.
    first.reset();
    second.reset();

    auto fresh = Reopen();
    EXPECT_EQ(fresh->getInterfaceScale(), 150);
    EXPECT_EQ(fresh->getKnobDragMode(), 0);
    EXPECT_EQ(fresh->getMeterUpdateMsec(), 100);
}

TEST_F(PrefsFileTest, TheLastWriteOfOneKeyWins)
{
    auto first = Reopen();
    auto second = Reopen();
    // Both views were opened before either value was written. The 1 is stored after the 3 and must
    // be what is left once both have closed.
    first->setInt(HvPrefs::kLogLevel, 3);
    second->setInt(HvPrefs::kLogLevel, 1);
    first.reset();
    second.reset();
    EXPECT_EQ(Reopen()->getLogLevel(), 1);
}

TEST_F(PrefsFileTest, TheInterProcessLockLivesInAFileOfItsOwn)
{
    // The lock name is a full path, so it can be turned into a File and compared with the
    // preferences file.
    const juce::File lockFile(HvPrefs::getLockName(file));
    EXPECT_NE(lockFile, file);
    EXPECT_EQ(lockFile.getParentDirectory(), file.getParentDirectory()) << "per user, beside the file it guards";

    HvPrefs prefs(file);
    ASSERT_TRUE(prefs.setInt(HvPrefs::kInterfaceScale, 125));
    EXPECT_TRUE(lockFile.existsAsFile());
    // The preferences file holds nothing but the properties.
    std::unique_ptr<juce::XmlElement> xml = juce::parseXML(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
}

// Another process (here a child holding the lock with a plain fcntl lock, as
// JUCE's lock does) makes a write wait until it lets go. The child looks at the
// file just before it lets go: had the write gone ahead, it would be there.
// (On a busy machine the write may start only after that look, which proves
// less but never fails wrongly; no duration is measured.)
TEST_F(PrefsFileTest, AWriteWaitsWhileAnotherProcessHoldsTheLock)
{
    // Opened before the fork, which also creates the folder in which the child makes the lock
    // file.
    HvPrefs prefs(file);
    const juce::File marker = file.getSiblingFile("child-has-lock");
    // The three paths and the old contents are prepared here because the child must not allocate:
    // another thread may have held the heap's lock at the moment of the fork.
    const std::string lockPath = HvPrefs::getLockName(file).toStdString();
    const std::string markerPath = marker.getFullPathName().toStdString();
    const std::string filePath = file.getFullPathName().toStdString();
    const std::string before = file.loadFileAsString().toStdString();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only calls that are safe after fork() in a threaded process.
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
        // An fcntl lock belongs to the process and is dropped when that process closes a
        // descriptor of the file or ends. The child therefore keeps fd open and lets go of the
        // lock by exiting.
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLKW, &fl) < 0)
            _exit(1);
        // Created only once the lock is held, so the parent cannot start its write too early.
        close(open(markerPath.c_str(), O_WRONLY | O_CREAT, 0644));
        // Time for the parent to see the marker and run into the lock.
        usleep(600 * 1000);
        // Static, so the child needs neither the heap nor 64 KB of stack.
        static char now[65536];
        const int in = open(filePath.c_str(), O_RDONLY);
        const ssize_t length = in >= 0 ? read(in, now, sizeof now) : -1;
        const bool unchanged = length == static_cast<ssize_t>(before.size()) &&
                               memcmp(now, before.data(), before.size()) == 0;
        // _exit skips the exit handlers and buffered output copied from the parent. 0 means the
        // file was unchanged, 2 that it had changed, and 1 above that the lock failed.
        _exit(unchanged ? 0 : 2);
    }
    // Polls for up to 6000 times 10 ms, one minute, and stops as soon as the marker appears.
    for (int i = 0; i < 6000 && !marker.exists(); ++i)
        juce::Thread::sleep(10);
    const bool childHasLock = marker.exists();
    if (childHasLock)
    {
        EXPECT_TRUE(prefs.setInt(HvPrefs::kKnobDragMode, 3));
    }
    int status = 0;
    // Comes before the fatal assertions: they return at once, and the child would be left
    // unreaped. It also makes sure the child has had its look at the file.
    waitpid(child, &status, 0);
    ASSERT_TRUE(childHasLock) << "the child did not take the lock";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the child could not lock";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write went ahead while another process held the lock";
    EXPECT_EQ(Reopen()->getKnobDragMode(), 3);
}

// ---------------------------------------------------------------------------
// Damaged files

std::string Nested(int depth)
{
    // The tags stay open. 40000 levels make 12 + 120000 bytes and fail on size; 100 levels make
    // 312 bytes and fail on shape.
    std::string text = "<PROPERTIES>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    return text;
}

std::string ManyKeys(int count)
{
    // LogLevel 5 comes first, so a load that took anything from the file would show 5 where the
    // default is 0. With 300 more keys the file stays near 10 KB, and the limit it breaks is the
    // key count.
    std::string text = "<PROPERTIES>\n  <VALUE name=\"LogLevel\" val=\"5\"/>\n";
    for (int i = 0; i < count; ++i)
        text += "  <VALUE name=\"Key" + std::to_string(i) + "\" val=\"1\"/>\n";
    return text + "</PROPERTIES>\n";
}

// Creates the folder first, because some tests write before any HvPrefs has been opened there. A
// failure is returned so that the caller can assert on it.
bool WriteBytes(const juce::File& file, const std::string& bytes)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData(bytes.data(), bytes.size());
}

// Bytes and not text, so NULs and broken UTF-8 compare exactly. A file that cannot be read gives
// an empty string, the same as an empty file.
std::string ReadBytes(const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data))
        return {};
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

bool PassesTheCheck(const juce::File& file)
{
    // An unreadable file arrives here as empty text, which passes; the result says something only
    // about a file known to exist.
    const std::string text = ReadBytes(file);
    char reason[128];
    return HvPrefsFileCheck(text.data(), text.size(), reason, sizeof reason);
}

// After a damaged file was moved aside: the defaults, an empty file in its
// place that the first write fills, and a reason.
void ExpectAFreshStart(HvPrefs& prefs, const juce::File& file, const char* reason)
{
    // The defaults and the zero size are checked before the setInt below, which fills the file.
    EXPECT_EQ(prefs.getLogLevel(), 0);
    EXPECT_EQ(prefs.getMeterUpdateMsec(), 50);
    EXPECT_EQ(prefs.getKnobDragMode(), 2);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_TRUE(prefs.getOpeningProblem().contains("is damaged")) << prefs.getOpeningProblem();
    EXPECT_TRUE(prefs.getOpeningProblem().contains(reason)) << prefs.getOpeningProblem();
    // The first spare name is expected, so the caller has to use a folder without an earlier copy.
    EXPECT_TRUE(prefs.getOpeningProblem().contains(HvPrefs::getBadFile(file).getFullPathName()));
    // A fatal assertion leaves this helper only, and the calling test goes on.
    ASSERT_TRUE(prefs.setInt(HvPrefs::kKnobDragMode, 1));
    EXPECT_TRUE(PassesTheCheck(file));
}

TEST_F(PrefsFileTest, DamagedFilesAreMovedAsideAndTheDefaultsApply)
{
    const struct
    {
        const char* what;
        // A std::string, because the binary case has NUL bytes. Its length of 20 is given
        // outright: 4 letters, two groups of 4 bytes and the 8 letters of the key.
        std::string bytes;
        const char* reason;
    } cases[] = {
        // JUCE's parser looped for ever on this one.
        { "a processing instruction in the body", "<PROPERTIES><?x?>a</PROPERTIES>", "expected <VALUE" },
        // ... overflowed its stack on this one.
        { "40000 levels of nesting", Nested(40000), "larger than 65536 bytes" },
        { "nesting", Nested(100), "expected <VALUE" },
        // ... read past its buffer on files like these.
        { "an attribute cut short", "<PROPERTIES><VALUE name=\"LogLevel\" val=\"5", "unterminated attribute" },
        { "a character reference cut short", "<PROPERTIES><VALUE name=\"a\" val=\"&#", "bad character reference" },
        { "a multi-byte character cut short", "<PROPERTIES><VALUE name=\"a\" val=\"\xf0", "not plain text" },
        { "an unterminated comment", "<PROPERTIES><!--", "expected <VALUE" },
        { "a DOCTYPE", "<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]><PROPERTIES/>", "expected <PROPERTIES>" },
        // ... took seconds on this one, at every load.
        { "40000 keys", ManyKeys(40000), "larger than 65536 bytes" },
        { "300 keys", ManyKeys(300), "more than 256 keys" },
        { "binary properties", std::string("PROP\x01\x00\x00\x00\x08\x00\x00\x00LogLevel", 20), "not plain text" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the damaged file goes to the first spare name and the
        // file left in its place belongs to this case.
        const juce::File damaged = plugintest::NewFolder("damaged").getChildFile("Velmora 6 Prefs.xml");
        ASSERT_TRUE(WriteBytes(damaged, c.bytes));
        std::unique_ptr<HvPrefs> prefs;
        {
            // The watchdog lives for the opening only. prefs is declared outside the block so that
            // it outlives the watchdog.
            HangWatchdog watchdog(std::string("opening preferences with ") + c.what);
            prefs = std::make_unique<HvPrefs>(damaged);
        }
        EXPECT_EQ(ReadBytes(HvPrefs::getBadFile(damaged)), c.bytes) << "kept, for a person to look at";
        ExpectAFreshStart(*prefs, damaged, c.reason);
    }
}

TEST_F(PrefsFileTest, AFifoOrADirectoryAtThePathNeverBlocksTheLoad)
{
    for (const char* what : { "a FIFO", "a directory" })
    {
        SCOPED_TRACE(what);
        const juce::File path = plugintest::NewFolder("fifo").getChildFile("Velmora 6 Prefs.xml");
        // Opening a FIFO for reading blocks until a writer appears, and here there is none. The
        // load must therefore learn the type of the path before it opens it. A directory does not
        // block, but it cannot be read as a file either.
        const bool isFifo = std::string(what) == "a FIFO";
        if (isFifo)
            ASSERT_EQ(mkfifo(path.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE(path.createDirectory().wasOk());
        // An earlier spare copy stays; this one goes beside it.
        ASSERT_TRUE(WriteBytes(HvPrefs::getBadFile(path), "older"));
        std::unique_ptr<HvPrefs> prefs;
        {
            HangWatchdog watchdog(std::string("opening preferences that are ") + what);
            prefs = std::make_unique<HvPrefs>(path);
        }
        // The first spare name is taken by "older", so the next free one is number 2.
        const juce::File moved = HvPrefs::getBadFile(path, 2);
        struct stat info {};
        // stat tells the type without opening the path, so the test itself cannot block on the
        // FIFO.
        ASSERT_EQ(stat(moved.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(isFifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode)) << "moved aside itself";
        ASSERT_TRUE(HvPrefs::getBadFile(path).existsAsFile());  // read only when it cannot block
        EXPECT_EQ(ReadBytes(HvPrefs::getBadFile(path)), "older");
        EXPECT_TRUE(prefs->getOpeningProblem().contains(moved.getFullPathName())) << prefs->getOpeningProblem();
        EXPECT_EQ(prefs->getLogLevel(), 0);
        // An empty file now stands at the path, ready for the first write.
        EXPECT_EQ(path.getSize(), 0);
        ASSERT_TRUE(prefs->setInt(HvPrefs::kKnobDragMode, 1));
        EXPECT_TRUE(PassesTheCheck(path));
    }
}

// A person who reports a problem still has the file that failed first.
TEST_F(PrefsFileTest, DamagedFilesAreKeptBesideTheEarlierOnesAndTheFirstStay)
{
    const juce::File path = plugintest::NewFolder("spares").getChildFile("Velmora 6 Prefs.xml");
    EXPECT_EQ(HvPrefs::getBadFile(path).getFileName(), "Velmora 6 Prefs.xml.bad");
    EXPECT_EQ(HvPrefs::getBadFile(path, 2).getFileName(), "Velmora 6 Prefs.xml.bad2");
    // The same damage each time with the number inside, so a copy can be traced to the failure
    // that made it.
    const auto damage = [](int n) { return "<PROPERTIES><?x?>" + std::to_string(n) + "</PROPERTIES>"; };
    // Two failures more than there are copies, so the last copy is replaced twice.
    const int failures = HvPrefs::kBadCopies + 2;
    for (int n = 1; n <= failures; ++n)
    {
        SCOPED_TRACE("damaged file " + std::to_string(n));
        ASSERT_TRUE(WriteBytes(path, damage(n)));
        HvPrefs prefs(path);
        // Failure n goes to copy n until the copies run out, and from then on to the last one.
        // With 3 copies, for example, failures 1 and 2 keep theirs, failures 3, 4 and 5 share copy
        // 3, and 5 is what remains. The cast gives std::min two values of the same type.
        const juce::File expected = HvPrefs::getBadFile(path, std::min(n, static_cast<int>(HvPrefs::kBadCopies)));
        // The comma ends the path in the message; without it ".bad" would also match ".bad2".
        EXPECT_TRUE(prefs.getOpeningProblem().contains("moved to " + expected.getFullPathName() + ","))
            << prefs.getOpeningProblem();
        EXPECT_EQ(path.getSize(), 0);
    }
    for (int n = 1; n < HvPrefs::kBadCopies; ++n)
        EXPECT_EQ(ReadBytes(HvPrefs::getBadFile(path, n)), damage(n)) << "copy " << n;
    EXPECT_EQ(ReadBytes(HvPrefs::getBadFile(path, HvPrefs::kBadCopies)), damage(failures)) << "the newest";
    EXPECT_FALSE(HvPrefs::getBadFile(path, HvPrefs::kBadCopies + 1).exists());

    // Every copy taken by a file: a directory cannot replace one. It stays,
    // and the view lives in memory.
    ASSERT_TRUE(path.deleteFile());
    // Renaming a directory onto a regular file fails, so unlike a damaged file it cannot take the
    // last copy's place.
    ASSERT_TRUE(path.createDirectory().wasOk());
    HvPrefs prefs(path);
    EXPECT_TRUE(path.isDirectory());
    EXPECT_TRUE(prefs.getOpeningProblem().contains("cannot be moved")) << prefs.getOpeningProblem();
    // False because nothing reaches the disk; the next check shows that the value is held all the
    // same.
    EXPECT_FALSE(prefs.setInt(HvPrefs::kKnobDragMode, 1));
    EXPECT_EQ(prefs.getKnobDragMode(), 1) << "kept in this view";
}

TEST_F(PrefsFileTest, AWriteMovesAFileDamagedMeanwhileAsideAndSavesItsView)
{
    auto prefs = Reopen();
    ASSERT_TRUE(prefs->setInt(HvPrefs::kKnobDragMode, 1));
    const std::string garbage = "<PROPERTIES><?x?>a</PROPERTIES>";
    // Replaced after prefs had read the file, so the damage is first met by the write, which looks
    // at the file again before saving.
    ASSERT_TRUE(WriteBytes(file, garbage));

    LogCapture log(kHvLogError);
    {
        HangWatchdog watchdog("a write after the file was damaged");
        EXPECT_TRUE(prefs->setInt(HvPrefs::kInterfaceScale, 150));
    }
    EXPECT_EQ(ReadBytes(HvPrefs::getBadFile(file)), garbage);
    EXPECT_TRUE(PassesTheCheck(file));
    // Exactly one report: the write must not come across the same damage a second time.
    EXPECT_EQ(log.Count("is damaged (expected <VALUE or </PROPERTIES> at byte 12): moved to"), 1) << log.All();
    auto fresh = Reopen();
    EXPECT_EQ(fresh->getInterfaceScale(), 150);
    // This key was saved before the damage and is gone from the file, so it can come only from the
    // view that was still open.
    EXPECT_EQ(fresh->getKnobDragMode(), 1);
    EXPECT_TRUE(fresh->getOpeningProblem().isEmpty());
}

TEST_F(PrefsFileTest, AFileWrittenByJuceComesBackWholeAndStaysInPlace)
{
    // Characters that need escaping in an attribute, a tab, and UTF-8 sequences of two and four
    // bytes. JUCE writes those beyond ASCII as numeric references, which the plain-text rule of
    // the check requires.
    const juce::String oddKey = juce::String::fromUTF8("odd <&\"'> \xc3\xa9\tkey \xf0\x9f\x8e\xb5");
    const juce::String longKey = "AVeryLongKeyNameThatGoesOnAndOnBeyondTheLineWrapLengthOfJuce";
    {
        HvPrefs prefs(file);
        ASSERT_TRUE(prefs.setInt(HvPrefs::kMeterUpdateMsec, 250));
        // Set on the properties directly and not through setInt. The line breaks in the value must
        // come back as they were, which an XML parser grants only to escaped ones.
        prefs.getProperties().setValue(oddKey, "x\ny\r\n");
        prefs.getProperties().setValue(longKey, true);
        // Follows the direct changes, so they are part of a saved file.
        ASSERT_TRUE(prefs.setInt(HvPrefs::kLogLevel, 4));
    }
    EXPECT_TRUE(PassesTheCheck(file)) << ReadBytes(file);
    auto fresh = Reopen();
    EXPECT_TRUE(fresh->getOpeningProblem().isEmpty()) << fresh->getOpeningProblem();
    // No spare copy may exist: the check must not mistake JUCE's own output for damage.
    EXPECT_FALSE(HvPrefs::getBadFile(file).exists());
    EXPECT_EQ(fresh->getMeterUpdateMsec(), 250);
    EXPECT_EQ(fresh->getLogLevel(), 4);
    EXPECT_EQ(fresh->getProperties().getValue(oddKey), "x\ny\r\n");
    EXPECT_TRUE(fresh->getProperties().getBoolValue(longKey));
}
TEST_F(PrefsFileTest, ALinkedFileIsWrittenThroughAndAReadOnlyOneIsLeftAsItIs)
{
    // A preferences file kept elsewhere (with the user's other settings) and
    // linked into place stays linked.
    const juce::File kept = file.getParentDirectory().getParentDirectory().getChildFile("kept Prefs.xml");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    // kept does not exist yet, so the link dangles when the preferences are opened. The file has
    // to be created at the link's target, and the link must not be replaced by a regular file.
    ASSERT_EQ(symlink(kept.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    {
        HvPrefs prefs(file);
        ASSERT_TRUE(prefs.setInt(HvPrefs::kMeterUpdateMsec, 250));
    }
    EXPECT_TRUE(file.isSymbolicLink());
    // The saved text has to be in the target, outside the preferences folder.
    EXPECT_TRUE(PassesTheCheck(kept));
    EXPECT_EQ(Reopen()->getMeterUpdateMsec(), 250);

    // A file the user made read-only keeps what it holds.
    ASSERT_EQ(chmod(kept.getFullPathName().toRawUTF8(), 0444), 0);
    // Renaming a new file over a read-only one needs write permission for the folder only, so the
    // mode alone would not stop such a save. The write has to look at the mode itself, report it
    // and return false.
    const std::string before = ReadBytes(kept);
    {
        HvPrefs prefs(file);
        // Started after the opening, so the count covers the refused write alone.
        LogCapture log(kHvLogError);
        EXPECT_FALSE(prefs.setInt(HvPrefs::kMeterUpdateMsec, 100));
        EXPECT_EQ(log.Count("it is read-only, so it is left as it is"), 1) << log.All();
    }
    EXPECT_EQ(ReadBytes(kept), before);
    EXPECT_TRUE(file.isSymbolicLink());
}
}
