# A JUCE build with VST3 hosting, for the project's own headless host and the host tests. It
# loads the built bundle exactly as a DAW does, so it shares no code with the plug-in.
add_library(ostrevan_hosting STATIC)

target_link_libraries(ostrevan_hosting
    PRIVATE
        juce::juce_recommended_config_flags
    PUBLIC
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_basics)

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

_juce_initialise_target(ostrevan_hosting)
juce_generate_juce_header(ostrevan_hosting)
