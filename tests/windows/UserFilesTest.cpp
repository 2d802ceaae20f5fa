// What the Windows module writes to the user's files: its start-up log names
// the platform, the word size and the build. These tests change the per-user
// files of the (Wine) user and put them back; they run alone.
#include "WindowsModuleSupport.h"

#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using wintest::ModuleTest;

namespace
{
// The module's per-user folder: the user application-data folder, "Halvorn",
// the product name.
fs::path UserFolder()
{
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData)))
        return {};
    return fs::path(appData) / L"Halvorn" / L"Velmora 6";
}

std::optional<std::string> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Keeps a file's content (or its absence) and puts it back.
class KeptFile
{
public:
    explicit KeptFile(fs::path file) : path(std::move(file)), saved(ReadFile(path)) {}
    ~KeptFile()
    {
        std::error_code ec;
        if (saved)
            std::ofstream(path, std::ios::binary) << *saved;
        else
            fs::remove(path, ec);
    }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    const fs::path path;

private:
    const std::optional<std::string> saved;
};

class UserFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = UserFolder();
        ASSERT_FALSE(folder.empty());
        std::error_code ec;
        fs::create_directories(folder, ec);
        prefs = std::make_unique<KeptFile>(folder / L"Velmora 6 Prefs.xml");
        log = std::make_unique<KeptFile>(folder / L"Velmora 6 log.txt");
    }
    void TearDown() override
    {
        log.reset();
        prefs.reset();
    }

    // The module's preferences file with these keys.
    void WritePrefs(const std::string& values)
    {
        std::ofstream(prefs->path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                                     << values << "</PROPERTIES>\n";
    }

    // Loads the module, makes one instance, and unloads it again.
    void RunOneInstance()
    {
        std::string error;
        std::unique_ptr<vst3host::Module> module = vst3host::Module::Load(wintest::ModulePath(), error);
        ASSERT_NE(module, nullptr) << error;
        std::unique_ptr<vst3host::Instance> instance = vst3host::Instance::Create(*module, error);
        ASSERT_NE(instance, nullptr) << error;
        instance.reset();
        module.reset();
    }

    fs::path folder;
    std::unique_ptr<KeptFile> prefs;
    std::unique_ptr<KeptFile> log;
};
}  // namespace

TEST_F(UserFilesTest, StartUpLogNamesWindowsTheWordSizeAndTheBuild)
{
    std::error_code ec;
    fs::remove(log->path, ec);
    WritePrefs("  <VALUE name=\"LogLevel\" val=\"3\"/>\n");
    RunOneInstance();

    const std::optional<std::string> text = ReadFile(log->path);
    ASSERT_TRUE(text.has_value()) << "no log at " << log->path.string();
    const std::string words = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    EXPECT_NE(text->find("product: Velmora 6 v6.05 VST3 " + words + " x86, platform Windows, host "),
              std::string::npos)
        << *text;
    EXPECT_NE(text->find("config: Release " + words), std::string::npos) << *text;
    EXPECT_EQ(text->find(sizeof(void*) == 8 ? "32-bit" : "64-bit"), std::string::npos) << *text;
}

TEST_F(UserFilesTest, NoLogIsWrittenAtLevelZero)
{
    std::error_code ec;
    fs::remove(log->path, ec);
    WritePrefs("  <VALUE name=\"LogLevel\" val=\"0\"/>\n");
    RunOneInstance();
    EXPECT_FALSE(fs::exists(log->path));
}
