# The tests of a cross build (cmake/aarch64-linux-gnu.cmake), run on the build machine: CTest
# starts each test program through the toolchain's emulator, and the programs a test starts in
# turn run through the kernel's registration of the same emulator (scripts/arm64.sh sets both up).
# A tool that loads the built plug-in (lilv's lv2apply, lv2bench, lv2info) must be built for the
# target too, and so must the JACK server the application's live tests start (a program under
# qemu-user cannot join the machine's own): TESSAVORE_TARGET_TOOLS_DIR names a folder of them
# (scripts/arm64.sh unpacks Debian's arm64 lilv-utils and jackd2), which every test finds first
# on its PATH.

if(NOT CMAKE_CROSSCOMPILING)
    return()
endif()

set(TESSAVORE_TARGET_TOOLS_DIR "" CACHE PATH "Folder of the target's own lilv tools, put first on the tests' PATH")

# Where the target's jackd sits among them (unpacked from Debian's package), its drivers are
# beside it in the package's own folder, which the tests name to it.
set(TESSAVORE_TARGET_JACK_DRIVERS "")
if(TESSAVORE_TARGET_TOOLS_DIR AND EXISTS "${TESSAVORE_TARGET_TOOLS_DIR}/jackd")
    get_filename_component(_usr "${TESSAVORE_TARGET_TOOLS_DIR}" DIRECTORY)
    if(EXISTS "${_usr}/lib/${CMAKE_LIBRARY_ARCHITECTURE}/jack/jack_dummy.so")
        set(TESSAVORE_TARGET_JACK_DRIVERS "${_usr}/lib/${CMAKE_LIBRARY_ARCHITECTURE}/jack")
    endif()
endif()

if(TESSAVORE_TARGET_TOOLS_DIR)
    set(_environment "# Written by cmake/CrossTesting.cmake.\nset(ENV{PATH} \"${TESSAVORE_TARGET_TOOLS_DIR}:\$ENV{PATH}\")\n")
    if(TESSAVORE_TARGET_JACK_DRIVERS)
        string(APPEND _environment "set(ENV{JACK_DRIVER_DIR} \"${TESSAVORE_TARGET_JACK_DRIVERS}\")\n")
    endif()
    file(WRITE "${CMAKE_BINARY_DIR}/CrossEnvironment.cmake" "${_environment}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/CrossEnvironment.cmake")
endif()

message(STATUS "TESSAVORE: cross build for ${CMAKE_SYSTEM_PROCESSOR}; tests run through ${CMAKE_CROSSCOMPILING_EMULATOR}")
