# The plug-in's own changes to JUCE's VST3 client (every automation point of the section and
# offset parameters, the host's automation state, click focus, the compatibility class). The
# installed module is copied into the build tree, patched there, and the VST3 wrapper target is
# pointed at the copy; no JUCE source enters the repository.

set(OSTREVAN_CLIENT_PATCH ${PROJECT_SOURCE_DIR}/plugin/vst3/juce_vst3_client.patch)
set(OSTREVAN_CLIENT_JUCE_VERSION 7.0.5)

if(NOT JUCE_VERSION VERSION_EQUAL OSTREVAN_CLIENT_JUCE_VERSION)
    message(FATAL_ERROR "The VST3 client patch is made for JUCE ${OSTREVAN_CLIENT_JUCE_VERSION}, "
                        "but JUCE ${JUCE_VERSION} is installed. Port plugin/vst3/juce_vst3_client.patch first.")
endif()

find_program(OSTREVAN_PATCH_TOOL patch REQUIRED)

set(_client_source ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
set(_client_root ${CMAKE_BINARY_DIR}/patched-modules)
set(_client_copy ${_client_root}/juce_audio_plugin_client)
set(_client_stamp ${_client_root}/patch.sha256)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OSTREVAN_CLIENT_PATCH})
file(SHA256 ${OSTREVAN_CLIENT_PATCH} _patch_hash)

set(_stamped_hash "")
if(EXISTS ${_client_stamp})
    file(READ ${_client_stamp} _stamped_hash)
endif()

# Patch again only when the patch changed, so a reconfigure does not rebuild the client.
if(NOT _stamped_hash STREQUAL _patch_hash OR NOT EXISTS ${_client_copy})
    file(REMOVE_RECURSE ${_client_copy})
    file(MAKE_DIRECTORY ${_client_root})
    file(COPY ${_client_source} DESTINATION ${_client_root})

    execute_process(
        COMMAND ${OSTREVAN_PATCH_TOOL} --batch --forward --binary -p1 -i ${OSTREVAN_CLIENT_PATCH}
        WORKING_DIRECTORY ${_client_copy}
        RESULT_VARIABLE _patch_result
        OUTPUT_VARIABLE _patch_output
        ERROR_VARIABLE _patch_output)

    if(NOT _patch_result EQUAL 0)
        file(REMOVE_RECURSE ${_client_copy})
        message(FATAL_ERROR "The VST3 client patch does not apply to ${_client_source}:\n${_patch_output}")
    endif()

    file(WRITE ${_client_stamp} ${_patch_hash})
endif()

get_target_property(_client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM _client_sources REPLACE "^${_client_source}/" "${_client_copy}/")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_client_sources}")
