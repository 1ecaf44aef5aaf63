// Holds the precompiled header every test program of the plug-in's library reuses
// (tests/CMakeLists.txt); it compiles nothing of its own.
