# The plug-in: one shared-code static library (Ostrevan) and its VST3 bundle (Ostrevan_VST3).

juce_add_plugin(Ostrevan
    PRODUCT_NAME "Ostrevan"
    COMPANY_NAME "Halvorne"
    PLUGIN_MANUFACTURER_CODE Hlvr
    PLUGIN_CODE Trwn
    VERSION ${PROJECT_VERSION}
    FORMATS VST3
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE OSTREVAN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/engines/*.cpp
    ${PROJECT_SOURCE_DIR}/settings/*.cpp
    ${PROJECT_SOURCE_DIR}/ui/*.cpp)

target_sources(Ostrevan PRIVATE ${OSTREVAN_SOURCES})

# The update server's address: empty builds a plug-in that never asks (status "no-url"). Only the
# one source that reads it gets it, so changing it recompiles that file alone.
set(OSTREVAN_UPDATE_URL "" CACHE STRING "HTTPS address of the update server's version.json (empty: no update check)")
if(NOT OSTREVAN_UPDATE_URL STREQUAL ""
   AND NOT OSTREVAN_UPDATE_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%+-]+)*/version\\.json$")
    message(FATAL_ERROR "OSTREVAN_UPDATE_URL must be an https URL ending in /version.json, not '${OSTREVAN_UPDATE_URL}'")
endif()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/settings/UpdateChecker.cpp
    APPEND PROPERTY COMPILE_DEFINITIONS "OSTREVAN_UPDATE_URL=\"${OSTREVAN_UPDATE_URL}\"")

# The online manual's address for the settings menu: empty greys its entry. It goes to the same
# opener as the release page, which takes only a plain https address, so configuring refuses
# anything else.
set(OSTREVAN_MANUAL_URL "" CACHE STRING "HTTPS address of the online manual (empty: the menu entry is greyed)")
if(NOT OSTREVAN_MANUAL_URL STREQUAL ""
   AND NOT OSTREVAN_MANUAL_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%+-]*)*$")
    message(FATAL_ERROR "OSTREVAN_MANUAL_URL must be an https URL of letters, digits and . _ ~ % + - in its path, not '${OSTREVAN_MANUAL_URL}'")
endif()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/ui/editor/EditorMenus.cpp
    APPEND PROPERTY COMPILE_DEFINITIONS "OSTREVAN_MANUAL_URL=\"${OSTREVAN_MANUAL_URL}\"")

target_include_directories(Ostrevan PUBLIC ${PROJECT_SOURCE_DIR})

target_compile_definitions(Ostrevan
    PUBLIC
        # Debian ships no VST2 headers, and the class ids must follow the VST3-only scheme.
        JUCE_VST3_CAN_REPLACE_VST2=0
        # The bundled SDK is 3.7.2; the factory reports the SDK version the plug-in targets.
        "kVstVersionString=\"VST 3.7.12\""
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(Ostrevan
    PRIVATE
        OstrevanResources
        juce::juce_audio_processors
        juce::juce_gui_basics
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

if(OSTREVAN_LTO)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # The framework's flags link with plain -flto, which runs GCC's link-time partitions one
        # after the other; -flto=auto spreads them over the machine's cores (or make's jobserver).
        target_compile_options(Ostrevan PUBLIC $<$<CONFIG:Release>:-flto>)
        target_link_options(Ostrevan PUBLIC $<$<CONFIG:Release>:-flto=auto>)
    else()
        target_link_libraries(Ostrevan PUBLIC juce::juce_recommended_lto_flags)
    endif()
endif()

# Our own sources build warning-free; JUCE's own sources keep their flags.
set_source_files_properties(${OSTREVAN_SOURCES} PROPERTIES COMPILE_OPTIONS "-Werror")

# The framework's headers are most of the compile time of a plug-in source, so they are parsed
# once for the whole library. The framework's module units define their own settings before
# they include those headers, so they must not get them first. The engines are left out: they
# include only the audio modules, and the host tool compiles some of them without this header,
# so a missing include must show here too.
target_precompile_headers(Ostrevan PRIVATE
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_basics/juce_gui_basics.h>)
file(GLOB _ostrevan_module_units ${JUCE_MODULES_DIR}/*/*.cpp ${CMAKE_BINARY_DIR}/patched-modules/*/*.cpp)
file(GLOB_RECURSE _ostrevan_engine_sources ${PROJECT_SOURCE_DIR}/engines/*.cpp)
set_source_files_properties(${_ostrevan_module_units} ${_ostrevan_engine_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# Test builds report the framework's assertions on stderr even in Release, so the window tests
# can fail on them.
if(OSTREVAN_TESTS)
    target_compile_definitions(Ostrevan PUBLIC JUCE_LOG_ASSERTIONS=1)
endif()
