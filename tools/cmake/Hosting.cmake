# A JUCE build with VST3 hosting, for the project's own headless host and the host tests. It
# loads the built bundle exactly as a DAW does, so it shares no code with the plug-in.
add_library(ostrevan_hosting STATIC)

target_link_libraries(ostrevan_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_basics
        # Debian's JUCE uses the system libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(ostrevan_hosting
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)

# Consumers see the same JUCE configuration without compiling the modules again.
target_compile_definitions(ostrevan_hosting INTERFACE $<TARGET_PROPERTY:ostrevan_hosting,COMPILE_DEFINITIONS>)
target_include_directories(ostrevan_hosting INTERFACE $<TARGET_PROPERTY:ostrevan_hosting,INCLUDE_DIRECTORIES>)

# The raw VST3 host side that the host tool and the host tests share: the module, the objects a
# host lends a plug-in, and an instance's component and controller.
add_library(ostrevan_vst3_host STATIC ${PROJECT_SOURCE_DIR}/tools/host/Vst3Host.cpp)
target_link_libraries(ostrevan_vst3_host
    PUBLIC ostrevan_hosting ${CMAKE_DL_LIBS}
    PRIVATE juce::juce_recommended_warning_flags)
target_include_directories(ostrevan_vst3_host PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(ostrevan_vst3_host PRIVATE -Werror)
