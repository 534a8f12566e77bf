# Cross build for 64-bit ARM Linux on a Debian x86-64 machine, with Debian's cross compiler and
# Debian's arm64 libraries installed beside the machine's own (multiarch):
#
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
#
# scripts/arm64.sh installs what this needs (scripts/arm64.sh setup) and runs the whole build,
# suite and package. The programs the build itself runs (JUCE's LV2 manifest helper, the preset
# writers, the man page writer) and the tests are aarch64 programs too: they run through
# qemu-user, named below as the emulator and registered with the kernel (binfmt_misc) so that
# a test that starts another of the build's programs starts it the same way.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries and their CMake packages from Debian's arm64 multiarch folders, never the machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")

find_program(TESSAVORE_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(TESSAVORE_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TESSAVORE_QEMU_AARCH64}")
endif()
