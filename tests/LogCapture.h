// Collects the log lines written while it lives, with the log level raised to
// the given one; restores the level and removes the writer afterwards.
#pragma once

#include "HvLog.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The clock of the log's repeat reports while it lives, moved only by the test.
class LogTestClock
{
public:
    LogTestClock()
    {
        Time().store(0);
        HvLogSetClock(&LogTestClock::Now);
    }
    ~LogTestClock() { HvLogSetClock(nullptr); }
    LogTestClock(const LogTestClock&) = delete;
    LogTestClock& operator=(const LogTestClock&) = delete;

    void Advance(int64_t milliseconds) { Time().fetch_add(milliseconds); }

private:
    static std::atomic<int64_t>& Time()
    {
        static std::atomic<int64_t> time { 0 };
        return time;
    }
    static int64_t Now() { return Time().load(); }
};

class LogCapture
{
public:
    explicit LogCapture(int level = kHvLogDetailed) : savedLevel(HvLogGetLevel())
    {
        HvLogSetWriter(&LogCapture::Write, this);
        HvLogSetLevel(level);
    }
    ~LogCapture()
    {
        HvLogSetWriter(nullptr, nullptr);
        HvLogSetLevel(savedLevel);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int Count(const char* text) const
    {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Contains(const std::string& text) const { return Count(text.c_str()) > 0; }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    }

    std::vector<std::string> lines;

private:
    static void Write(void* arg, int, const char* line) { static_cast<LogCapture*>(arg)->lines.push_back(line); }
    int savedLevel;
};
