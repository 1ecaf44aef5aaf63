# Google Benchmark programs; never part of the test run.
find_package(benchmark REQUIRED)

add_subdirectory(bench)
