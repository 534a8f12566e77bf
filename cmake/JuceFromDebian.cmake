# Brings JUCE's CMake API and modules into the build.
#
# With TESSAVORE_JUCE_DIR pointing at an ordinary JUCE 8 checkout (macOS, Windows, or any
# machine with JUCE's own tooling), that checkout is added as a subdirectory. Otherwise the
# JUCE 8 source-module packages unpacked by scripts/setup.sh into .deps/ are used: their
# JUCEConfig.cmake hard-codes /usr and imports a juceaide binary that cannot run here, so the
# two CMake files are included directly and each module is added by hand.

set(TESSAVORE_JUCE_DIR "" CACHE PATH "Path to a JUCE 8 checkout (optional)")

set(TESSAVORE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_plugin_client juce_dsp
    juce_audio_devices juce_audio_utils)

if(TESSAVORE_JUCE_DIR)
    add_subdirectory("${TESSAVORE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    return()
endif()

file(GLOB _tessavore_juce_trees "${PROJECT_SOURCE_DIR}/.deps/juce-8.*")
list(SORT _tessavore_juce_trees COMPARE NATURAL)
list(POP_BACK _tessavore_juce_trees _tessavore_juce_tree)
if(NOT _tessavore_juce_tree OR NOT EXISTS "${_tessavore_juce_tree}/.complete")
    message(FATAL_ERROR "JUCE 8 not found: run scripts/setup.sh, or pass -DTESSAVORE_JUCE_DIR=<JUCE checkout>")
endif()

file(GLOB _tessavore_juce_cmake_dir "${_tessavore_juce_tree}/usr/lib/*/cmake/JUCE-8.*")
set(TESSAVORE_JUCE_MODULES_DIR "${_tessavore_juce_tree}/usr/share/juce/modules")

include("${_tessavore_juce_cmake_dir}/JUCEModuleSupport.cmake")
include("${_tessavore_juce_cmake_dir}/JUCEUtils.cmake")

foreach(_module IN LISTS TESSAVORE_JUCE_MODULES)
    juce_add_module("${TESSAVORE_JUCE_MODULES_DIR}/${_module}" ALIAS_NAMESPACE juce)
endforeach()
