# The plug-in's changes to installed JUCE modules: the module is copied into the build tree,
# patched there, and the module's sources are pointed at the copy; no JUCE source enters the
# repository. Patched again only when the patch changed, so a reconfigure does not rebuild it.

set(OSTREVAN_PATCHED_JUCE_VERSION 7.0.5)
find_program(OSTREVAN_PATCH_TOOL patch REQUIRED)

# Patches `module` with `patch` and points the sources of `target` at the copy; `must_compile`
# names a source that must come from the copy afterwards.
function(ostrevan_patch_juce_module module patch target must_compile)
    if(NOT JUCE_VERSION VERSION_EQUAL OSTREVAN_PATCHED_JUCE_VERSION)
        message(FATAL_ERROR "The ${module} patch is made for JUCE ${OSTREVAN_PATCHED_JUCE_VERSION}, "
                            "but JUCE ${JUCE_VERSION} is installed. Port ${patch} first.")
    endif()

    set(source ${JUCE_MODULES_DIR}/${module})
    set(root ${CMAKE_BINARY_DIR}/patched-modules)
    set(copy ${root}/${module})
    set(stamp ${root}/${module}.sha256)

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch})
    file(SHA256 ${patch} patch_hash)

    set(stamped_hash "")
    if(EXISTS ${stamp})
        file(READ ${stamp} stamped_hash)
    endif()

    if(NOT stamped_hash STREQUAL patch_hash OR NOT EXISTS ${copy})
        file(REMOVE_RECURSE ${copy})
        file(MAKE_DIRECTORY ${root})
        file(COPY ${source} DESTINATION ${root})

        execute_process(
            COMMAND ${OSTREVAN_PATCH_TOOL} --batch --forward --binary -p1 -i ${patch}
            WORKING_DIRECTORY ${copy}
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)

        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE ${copy})
            message(FATAL_ERROR "The ${module} patch does not apply to ${source}:\n${patch_output}")
        endif()

        file(WRITE ${stamp} ${patch_hash})
    endif()

    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${source}/" "${copy}/")

    if(NOT sources MATCHES "${copy}/${must_compile}")
        message(FATAL_ERROR "${target} lists no ${must_compile} under ${source}; the patched copy would not be built.")
    endif()

    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()
