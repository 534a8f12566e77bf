# The tests of a cross build (cmake/aarch64-linux-gnu.cmake), run on the build machine: CTest
# starts each test program through the toolchain's emulator, and the programs a test starts in
# turn run through the kernel's registration of the same emulator (scripts/arm64.sh sets both up).
# A tool that loads the built plug-in (lilv's lv2apply, lv2bench, lv2info) must be built for the
# target too: TESSAVORE_TARGET_TOOLS_DIR names a folder of them (scripts/arm64.sh unpacks
# Debian's arm64 lilv-utils), which every test finds first on its PATH.

if(NOT CMAKE_CROSSCOMPILING)
    return()
endif()

set(TESSAVORE_TARGET_TOOLS_DIR "" CACHE PATH "Folder of the target's own lilv tools, put first on the tests' PATH")

if(TESSAVORE_TARGET_TOOLS_DIR)
    file(WRITE "${CMAKE_BINARY_DIR}/CrossEnvironment.cmake"
        "# Written by cmake/CrossTesting.cmake.\nset(ENV{PATH} \"${TESSAVORE_TARGET_TOOLS_DIR}:\$ENV{PATH}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/CrossEnvironment.cmake")
endif()

message(STATUS "TESSAVORE: cross build for ${CMAKE_SYSTEM_PROCESSOR}; tests run through ${CMAKE_CROSSCOMPILING_EMULATOR}")
