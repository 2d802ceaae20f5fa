// Guards a call that must return (a load that a FIFO or a damaged file could
// block): if the guarded scope has not ended after a minute, the watchdog
// says what hung and ends the test program with a failure, since a hung call
// cannot be made to return. A minute is no measure of speed: only a hang
// lasts that long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class HangWatchdog
{
public:
    explicit HangWatchdog(std::string what) : guarded(std::move(what)), watcher([this] { Watch(); }) {}
    ~HangWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        watcher.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_for(lock, std::chrono::minutes(1), [this] { return done; }))
            return;
        std::fprintf(stderr, "[  FAILED  ] %s did not return: it hangs\n", guarded.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string guarded;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread watcher;  // last: starts once the rest is ready
};
