// The module's preferences file as a host meets it: what the module checks is
// what it reads, through one descriptor opened without waiting, so a FIFO put
// in the file's place after the check never blocks the load; and every
// damaged file is kept beside the earlier ones, the one that failed first
// included.
#include "HangWatchdog.h"
#include "ModuleHome.h"

#if !defined(_WIN32)

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Holds every open of a file until the opener may go on (fanotify permission
// events, which need CAP_SYS_ADMIN): at the first open, the opener already
// has the file in hand when act() runs. That is the moment at which another
// program could swap something else into its place, made certain.
class AtFirstOpen
{
public:
    AtFirstOpen(const juce::File& file, std::function<void()> act) : action(std::move(act))
    {
        events = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (events < 0)
            return;
        stop = eventfd(0, EFD_CLOEXEC);
        if (stop < 0 || fanotify_mark(events, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.getFullPathName().toRawUTF8()) != 0)
            return;
        watcher = std::thread([this] { Watch(); });
    }
    ~AtFirstOpen()
    {
        if (watcher.joinable())
        {
            const uint64_t one = 1;
            (void) !write(stop, &one, sizeof one);
            watcher.join();
        }
        if (stop >= 0)
            close(stop);
        if (events >= 0)
            close(events);  // lets every open still held go on
    }
    AtFirstOpen(const AtFirstOpen&) = delete;
    AtFirstOpen& operator=(const AtFirstOpen&) = delete;

    bool Watching() const { return watcher.joinable(); }
    bool Acted() const { return acted; }

private:
    void Watch()
    {
        pollfd fds[2] = { { events, POLLIN, 0 }, { stop, POLLIN, 0 } };
        for (;;)
        {
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            const ssize_t length = read(events, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left))
            {
                if (!acted.exchange(true))
                    action();
                const fanotify_response allow { event->fd, FAN_ALLOW };
                (void) !write(events, &allow, sizeof allow);
                if (event->fd >= 0)
                    close(event->fd);
            }
        }
    }

    std::function<void()> action;
    int events = -1;
    int stop = -1;
    std::atomic<bool> acted { false };
    std::thread watcher;
};

bool IsFifo(const juce::File& file)
{
    struct stat info {};
    return lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode);
}
}

TEST(ModulePrefsFile, AFifoPutInItsPlaceWhileItIsReadNeverBlocksTheLoad)
{
    ModuleHome home("prefs-swap-");
    home.WritePrefs("  <VALUE name=\"LogLevel\" val=\"3\"/>\n");
    const juce::File fifo = home.Home().getChildFile("fifo");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    AtFirstOpen swap(home.PrefsFile(), [&] {
        EXPECT_EQ(rename(fifo.getFullPathName().toRawUTF8(), home.PrefsFile().getFullPathName().toRawUTF8()), 0);
    });
    if (!swap.Watching())
        GTEST_SKIP() << "holding opens needs fanotify and CAP_SYS_ADMIN";

    const ScopedHome scoped(home);
    std::unique_ptr<HostedPlugin> plugin;
    {
        HangWatchdog watchdog("loading the module while a FIFO takes the preferences file's place");
        plugin = LoadPluginUnderTest();
    }
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(swap.Acted()) << "the module never opened its preferences";
    // An instance made after the swap finds the FIFO and moves it aside.
    const juce::File movedAside = home.ProductFolder().getChildFile("Velmora 6 Prefs.xml.bad");
    EXPECT_TRUE(IsFifo(home.PrefsFile()) || IsFifo(movedAside));
    plugin.reset();
    // What was checked is what was used: the level of the file read.
    EXPECT_TRUE(home.LogFile().loadFileAsString().contains("Log started at level 3"));
}

#endif

TEST(ModulePrefsFile, EachDamagedFileIsKeptAndTheFirstStays)
{
    ModuleHome home("prefs-damaged-");
    const ScopedHome scoped(home);
    const juce::String damaged[] = { "<PROPERTIES><?x?>first</PROPERTIES>",
                                     "<PROPERTIES><VALUE name=\"LogLevel\" val=\"5" };
    for (const juce::String& text : damaged)
    {
        ASSERT_TRUE(home.PrefsFile().replaceWithText(text));
        std::unique_ptr<HostedPlugin> plugin = LoadPluginUnderTest();
        ASSERT_NE(plugin, nullptr);
        plugin.reset();
        EXPECT_EQ(home.PrefsFile().getSize(), 0) << "a fresh start in its place";
    }
    const juce::File first = home.ProductFolder().getChildFile("Velmora 6 Prefs.xml.bad");
    const juce::File second = home.ProductFolder().getChildFile("Velmora 6 Prefs.xml.bad2");
    EXPECT_EQ(first.loadFileAsString(), damaged[0]);
    EXPECT_EQ(second.loadFileAsString(), damaged[1]);
}
