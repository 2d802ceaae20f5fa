// The Linux opener; the Windows one goes through the shell's own open verb.
#if !defined(_WIN32)
#include "HvPlatform.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Puts a stand-in opener first on PATH that records the argument it was given.
class FakeOpener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testtmp::MakeFolder("vlm-open-").string();
        ASSERT_FALSE(folder.empty());
        record = folder + "/opened.txt";
        const std::string opener = folder + "/xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << record << "\"\n";
        chmod(opener.c_str(), 0755);
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (folder + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // The opener runs in a process of its own: its record is waited for, for
    // up to a minute on a busy machine, and returned as soon as it is there.
    std::string WaitForRecord() const
    {
        for (int i = 0; i < 6000; ++i)
        {
            std::ifstream in(record);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!text.empty())
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    std::string folder, record, savedPath;
};
}

TEST_F(FakeOpener, PathReachesTheOpenerAsOneArgumentNeverAsShellText)
{
    const std::string path = folder + "/Manual $(touch x) 'quoted'; touch " + folder + "/pwned.pdf";
    EXPECT_TRUE(HvPlatformOpenDocument(path.c_str()));
    EXPECT_EQ(WaitForRecord(), path);
    struct stat st {};
    EXPECT_NE(stat((folder + "/pwned.pdf").c_str(), &st), 0);
}

TEST_F(FakeOpener, LeavesNoChildProcessBehind)
{
    ASSERT_TRUE(HvPlatformOpenDocument((folder + "/Manual.pdf").c_str()));
    WaitForRecord();
    // Every child the call started has been reaped: none is left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(PlatformOpenDocument, RefusesAnEmptyPath)
{
    EXPECT_FALSE(HvPlatformOpenDocument(nullptr));
    EXPECT_FALSE(HvPlatformOpenDocument(""));
}

#endif
