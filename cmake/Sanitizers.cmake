# Sanitizer and fuzzing builds. Both are off by default; the default build is untouched.
#
#   -DTESSAVORE_SANITIZE="address;undefined"   ASan (with LeakSanitizer) and UBSan
#   -DTESSAVORE_SANITIZE=thread                 ThreadSanitizer
#   -DTESSAVORE_FUZZ=ON                          also libFuzzer coverage for everything, and the
#                                                fuzz targets in fuzz/ (clang only)
#
# The flags go on every target of the tree, JUCE's module code included, so the plug-in bundle
# carries the same instrumentation as the programs that load it. Sanitizer runtimes are linked
# into executables only; the bundle's references to them resolve against its host's runtime.
#
# Runtime options and suppressions (tests/sanitizers/) reach every CTest test through an
# environment script that CTest reads before it runs anything; scripts/fuzz.sh sets the same.

set(TESSAVORE_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address;undefined or thread")
option(TESSAVORE_FUZZ "Instrument for libFuzzer and build the fuzz targets (clang, with TESSAVORE_SANITIZE)" OFF)

if(NOT TESSAVORE_SANITIZE AND NOT TESSAVORE_FUZZ)
    return()
endif()

# Debian installs clang's tools with its major version in their names (ld.lld-14, ld.lld-19).
# (With GCC no such name exists, and the plain names are looked up.)
string(REGEX MATCH "^[0-9]+" _tessavore_clang_major "${CMAKE_CXX_COMPILER_VERSION}")

if(TESSAVORE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TESSAVORE_FUZZ needs clang (see scripts/clang-build.sh)")
    endif()
    if(NOT TESSAVORE_SANITIZE)
        message(FATAL_ERROR "TESSAVORE_FUZZ needs TESSAVORE_SANITIZE, e.g. address;undefined")
    endif()
endif()

if("thread" IN_LIST TESSAVORE_SANITIZE AND "address" IN_LIST TESSAVORE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share a build")
endif()

list(JOIN TESSAVORE_SANITIZE "," _tessavore_sanitizers)
set(_tessavore_sanitizer_flags "-fsanitize=${_tessavore_sanitizers}" -fno-omit-frame-pointer)

if("undefined" IN_LIST TESSAVORE_SANITIZE)
    # Every UBSan finding ends the program, so that no test can pass over one.
    list(APPEND _tessavore_sanitizer_flags -fno-sanitize-recover=undefined)
endif()

add_compile_options(${_tessavore_sanitizer_flags})
add_link_options(${_tessavore_sanitizer_flags})

# Instrumented objects carry a section per function for coverage and sanitizer metadata; GNU ld
# takes minutes over each JUCE-sized link of them, lld seconds.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    find_program(TESSAVORE_LLD NAMES ld.lld-${_tessavore_clang_major} ld.lld)
    if(TESSAVORE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

if(TESSAVORE_FUZZ)
    # Coverage for everything, so one compile of JUCE serves the tests and the fuzz targets;
    # only the fuzz targets link libFuzzer itself (-fsanitize=fuzzer, in fuzz/CMakeLists.txt).
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# ---------------------------------------------------------------------------------------------
# Runtime options for every test. CTest includes this script before it runs or discovers any
# test, and its children inherit the environment it sets.

set(TESSAVORE_SANITIZER_SUPPRESSIONS "${PROJECT_SOURCE_DIR}/tests/sanitizers")
find_program(TESSAVORE_LLVM_SYMBOLIZER NAMES llvm-symbolizer-${_tessavore_clang_major} llvm-symbolizer)

set(_tessavore_symbolizer "")
if(TESSAVORE_LLVM_SYMBOLIZER)
    set(_tessavore_symbolizer ":external_symbolizer_path=${TESSAVORE_LLVM_SYMBOLIZER}")
endif()

set(_tessavore_sanitizer_environment
    ASAN_OPTIONS "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=1:suppressions=${TESSAVORE_SANITIZER_SUPPRESSIONS}/asan.supp${_tessavore_symbolizer}"
    LSAN_OPTIONS "suppressions=${TESSAVORE_SANITIZER_SUPPRESSIONS}/lsan.supp:print_suppressions=0"
    UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1:suppressions=${TESSAVORE_SANITIZER_SUPPRESSIONS}/ubsan.supp${_tessavore_symbolizer}"
    TSAN_OPTIONS "halt_on_error=1:second_deadlock_stack=1:suppressions=${TESSAVORE_SANITIZER_SUPPRESSIONS}/tsan.supp${_tessavore_symbolizer}")

# The same settings twice: as a CMake script for CTest, and as a shell file that
# scripts/fuzz.sh (or anyone running a program of this build by hand) can source.
set(_tessavore_env_cmake "# Written by cmake/Sanitizers.cmake.\n")
set(_tessavore_env_shell "# Written by cmake/Sanitizers.cmake.\n")
while(_tessavore_sanitizer_environment)
    list(POP_FRONT _tessavore_sanitizer_environment _name _value)
    string(APPEND _tessavore_env_cmake "set(ENV{${_name}} \"${_value}\")\n")
    string(APPEND _tessavore_env_shell "export ${_name}='${_value}'\n")
endwhile()
file(WRITE "${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake" "${_tessavore_env_cmake}")
file(WRITE "${CMAKE_BINARY_DIR}/sanitizer-environment.sh" "${_tessavore_env_shell}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake")

message(STATUS "TESSAVORE: sanitizers ${_tessavore_sanitizers}; libFuzzer coverage ${TESSAVORE_FUZZ}")
