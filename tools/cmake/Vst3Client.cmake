# The plug-in's own changes to JUCE's VST3 client (every automation point of the section and
# offset parameters, the host's automation state, click focus, the compatibility class, one run
# loop entry per closing window), applied to a copy of the installed module (PatchJuceModule.cmake).

ostrevan_patch_juce_module(juce_audio_plugin_client ${PROJECT_SOURCE_DIR}/plugin/vst3/juce_vst3_client.patch
                           juce_audio_plugin_client_VST3 juce_audio_plugin_client_VST3.cpp)
