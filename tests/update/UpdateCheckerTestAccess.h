#pragma once

#include "settings/UpdateChecker.h"

// Points the checker at a test's own server and CA instead of the build's address and the
// system's CA store.
class UpdateCheckerTestAccess
{
public:
    static void setUpdateUrl (const juce::String& url) { UpdateChecker::setUpdateUrlForTesting (url); }
    static void setCaFile (const juce::File& caFile) { UpdateChecker::setCaFileForTesting (caFile); }
};
