// Temporary folders for tests, made atomically. ctest starts every test case
// as a process of its own, many at the same moment: a folder whose name is
// first looked up and then created could be handed to two of them, and the
// first to finish would delete it under the other. Here the creation itself
// picks the name (mkdtemp), or fails and the next name is tried.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <vector>
#endif

namespace testtmp
{
// Where the tests' folders go: $VLM_TEST_TMP when set (the build folder), else
// the system's temporary folder.
inline std::filesystem::path Root()
{
    std::error_code ec;
    const char* base = std::getenv("VLM_TEST_TMP");
    std::filesystem::path root = base != nullptr && *base != '\0' ? std::filesystem::u8path(base)
                                                                  : std::filesystem::temp_directory_path(ec);
    std::filesystem::create_directories(root, ec);  // may race with another process: harmless
    return root;
}

// A new, empty folder "<prefix><unique>" below parent that no other process
// was given. Empty on failure.
inline std::filesystem::path MakeFolderIn(const std::filesystem::path& parent, const std::string& prefix)
{
#if defined(_WIN32)
    // No mkdtemp: creating a folder fails when the name exists, so a name is
    // ours only once its creation succeeded.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::filesystem::path candidate = parent / (prefix + std::to_string(random()) + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec))
            return candidate;
        if (ec)
            return {};
    }
    return {};
#else
    const std::string pattern = (parent / (prefix + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        return {};
    return std::filesystem::path(name.data());
#endif
}

inline std::filesystem::path MakeFolder(const std::string& prefix)
{
    return MakeFolderIn(Root(), prefix);
}

// A fresh folder that is removed with everything in it at the end of the scope.
class ScopedFolder
{
public:
    explicit ScopedFolder(const std::string& prefix) : path(MakeFolder(prefix)) {}
    ~ScopedFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    const std::filesystem::path path;  // empty when it could not be made
};
}  // namespace testtmp
