# The plug-in's change to JUCE's juce_gui_basics: every window embedded in a host window keeps its
# own parent position, so several open windows of one host process each follow the mouse. As with
# the VST3 client, the installed module is copied into the build tree and patched there, and the
# module target's sources are pointed at the copy; no JUCE source enters the repository.
#
# Only a file that juce_gui_basics.cpp includes by a relative path is patched, so the module's
# headers, found through the installed module folder by every other translation unit, stay the same.

set(OSTREVAN_GUI_BASICS_PATCH ${PROJECT_SOURCE_DIR}/plugin/vst3/juce_gui_basics.patch)
set(OSTREVAN_GUI_BASICS_JUCE_VERSION 7.0.5)

if(NOT JUCE_VERSION VERSION_EQUAL OSTREVAN_GUI_BASICS_JUCE_VERSION)
    message(FATAL_ERROR "The juce_gui_basics patch is made for JUCE ${OSTREVAN_GUI_BASICS_JUCE_VERSION}, "
                        "but JUCE ${JUCE_VERSION} is installed. Port plugin/vst3/juce_gui_basics.patch first.")
endif()

find_program(OSTREVAN_PATCH_TOOL patch REQUIRED)

set(_gui_source ${JUCE_MODULES_DIR}/juce_gui_basics)
set(_gui_root ${CMAKE_BINARY_DIR}/patched-modules)
set(_gui_copy ${_gui_root}/juce_gui_basics)
set(_gui_stamp ${_gui_root}/juce_gui_basics.sha256)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREVAN_GUI_BASICS_PATCH})
file(SHA256 ${OSTREVAN_GUI_BASICS_PATCH} _gui_patch_hash)

set(_gui_stamped_hash "")
if(EXISTS ${_gui_stamp})
    file(READ ${_gui_stamp} _gui_stamped_hash)
endif()

# Patch again only when the patch changed, so a reconfigure does not rebuild the module.
if(NOT _gui_stamped_hash STREQUAL _gui_patch_hash OR NOT EXISTS ${_gui_copy})
    file(REMOVE_RECURSE ${_gui_copy})
    file(MAKE_DIRECTORY ${_gui_root})
    file(COPY ${_gui_source} DESTINATION ${_gui_root})

    execute_process(
        COMMAND ${OSTREVAN_PATCH_TOOL} --batch --forward --binary -p1 -i ${OSTREVAN_GUI_BASICS_PATCH}
        WORKING_DIRECTORY ${_gui_copy}
        RESULT_VARIABLE _gui_patch_result
        OUTPUT_VARIABLE _gui_patch_output
        ERROR_VARIABLE _gui_patch_output)

    if(NOT _gui_patch_result EQUAL 0)
        file(REMOVE_RECURSE ${_gui_copy})
        message(FATAL_ERROR "The juce_gui_basics patch does not apply to ${_gui_source}:\n${_gui_patch_output}")
    endif()

    file(WRITE ${_gui_stamp} ${_gui_patch_hash})
endif()

# Every target that links juce_gui_basics (the plug-in's shared code, the host, the tests) takes
# the module's sources from here, so all of them compile the patched copy.
get_target_property(_gui_sources juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM _gui_sources REPLACE "^${_gui_source}/" "${_gui_copy}/")

if(NOT _gui_sources MATCHES "${_gui_copy}/juce_gui_basics.cpp")
    message(FATAL_ERROR "juce_gui_basics lists no juce_gui_basics.cpp under ${_gui_source}; "
                        "the patched copy would not be built.")
endif()

set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${_gui_sources}")
