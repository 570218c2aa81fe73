#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// Points HOME at a fresh folder for the life of the test program, so that nothing a test
// starts writes into the real one.
class ScratchHome
{
public:
    ScratchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "webview-test-home-XXXXXX").string();

        if (mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            setenv ("HOME", folder.c_str(), 1);
            unsetenv ("XDG_DATA_HOME");
            unsetenv ("XDG_CACHE_HOME");
            unsetenv ("XDG_CONFIG_HOME");
        }
    }

    ~ScratchHome()
    {
        std::error_code ignored;

        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

private:
    std::string folder;
};
