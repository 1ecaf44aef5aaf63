/*
 * Checks that the settings file sits at Tarrowin/Tarrowin.settings under XDG_CONFIG_HOME, and that
 * a linkMeasurementToTransport value of "1", written there by hand, reads back as true through the
 * shared settings instance.
 */
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

// The file is written by hand before the settings object first reads it.
TEST (AppSettings, ReadsLinkMeasurementToTransportFromTheUsersConfigFolder)
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // The test writes and deletes a real file in this folder, so it refuses to run without a
    // folder of its own.
    ASSERT_TRUE (configHome.isNotEmpty()) << "tests run with their own XDG_CONFIG_HOME";

    const auto file = AppSettings::getSettingsFile();
    EXPECT_EQ (file, juce::File (configHome).getChildFile ("Tarrowin/Tarrowin.settings"));

    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="linkMeasurementToTransport" val="1"/>
</PROPERTIES>
)"));

    EXPECT_TRUE (AppSettings::getInstance().getLinkMeasurementToTransport());
    ASSERT_TRUE (file.deleteFile());
}
