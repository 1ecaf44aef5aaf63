#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Points HOME and XDG_CONFIG_HOME at the build's own folder before anything reads them, so no
// test reads or writes the user's settings file, whether ctest or a developer starts it. A test
// that writes the settings file names a subfolder of its own: ctest runs tests as parallel
// processes, and the others read the shared file.
inline void useTestHome (const std::string& subfolder = {})
{
    auto home = std::filesystem::path { OSTREVAN_TEST_HOME };
    if (! subfolder.empty())
        home /= subfolder;

    std::filesystem::create_directories (home / ".config");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}
