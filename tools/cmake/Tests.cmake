# Unit, host and UI tests, all run by ctest.
find_package(GTest REQUIRED)
include(GoogleTest)

add_subdirectory(tests)
