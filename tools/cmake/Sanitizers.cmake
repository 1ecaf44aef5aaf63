# AddressSanitizer and UndefinedBehaviorSanitizer for every target. JUCE's module sources are
# compiled inside our own targets, so only directory-wide options reach them: include this file
# before any target is created.
#
# Run the tests of such a build with
#   ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# as tools/test.sh does. The host tests are left out (tests/CMakeLists.txt): they load the
# bundle into a process of their own, and an instrumented bundle needs the sanitizer runtime
# loaded first, which a plain host process does not do.

option(OSTREVAN_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(OSTREVAN_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "OSTREVAN_SANITIZE needs GCC or Clang, not ${CMAKE_CXX_COMPILER_ID}")
    endif()

    # Link-time optimisation can drop or merge the instrumented code the reports point into.
    if(OSTREVAN_LTO)
        message(STATUS "OSTREVAN_SANITIZE: OSTREVAN_LTO is ignored in a sanitizer build")
    endif()
    set(OSTREVAN_LTO OFF)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)

    # No recovery: the first undefined behaviour fails the test that caused it.
    set(_ostrevan_sanitize_flags
        -fsanitize=address,undefined
        -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)

    add_compile_options(${_ostrevan_sanitize_flags})
    # Tests that only need their length to find a fault run shorter under the sanitizers.
    add_compile_definitions(OSTREVAN_SANITIZED=1)
    add_link_options(${_ostrevan_sanitize_flags})

    # The reports need line tables only (inlined frames included); full debug info of JUCE's
    # modules costs a third of this build's time. -O1, as the sanitizers' authors advise, compiles
    # the instrumented framework modules in two thirds of the time -O2 takes.
    add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1> $<$<CONFIG:RelWithDebInfo>:-O1>)

    # "all" builds only what the in-process tests link: the bundle and the hosting libraries would
    # compile JUCE's modules twice more for nothing. The targets do not exist yet here, hence the
    # call at the end of the root directory.
    function(_ostrevan_sanitize_trim_all)
        foreach(target IN ITEMS Ostrevan_All Ostrevan_VST3 ostrevan_hosting ostrevan_vst3_host)
            if(TARGET ${target})
                set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
            endif()
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ostrevan_sanitize_trim_all)
endif()
