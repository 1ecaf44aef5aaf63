#pragma once

#include <cstdlib>
#include <filesystem>

// Points HOME and XDG_CONFIG_HOME at the build's own folder before anything reads them, so no
// test reads or writes the user's settings file, whether ctest or a developer starts it.
inline void useTestHome()
{
    const std::filesystem::path home { OSTREVAN_TEST_HOME };
    std::filesystem::create_directories (home / ".config");
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
}
