#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <system_error>

// Makes a folder and whichever of its parents are missing; true when it stands as a folder then.
// ctest runs tests as parallel processes, and on a fresh build folder several of them find a
// folder they share missing at the same moment: juce::File::createDirectory counts one that
// another process made in the meantime as a failure, and then makes nothing below it.
inline bool makeFolder (const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories (folder.getFullPathName().toStdString(), ignored);
    return folder.isDirectory();
}
