# JUCE's modules are compiled once, into one static library that the program
# and every test binary link.

add_library(orvex_juce STATIC)

# juce_gui_basics first: it is the longest single translation unit.
target_link_libraries(orvex_juce
    PRIVATE
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_cryptography
        juce::juce_core
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

set(ORVEX_JUCE_DEFINITIONS
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_definitions(orvex_juce PUBLIC ${ORVEX_JUCE_DEFINITIONS})

# GCC 12 warns inside JUCE's own sources (-Wdangling-pointer); those are not
# ours to fix, and they bury our own warnings. Our code keeps its warnings.
target_compile_options(orvex_juce PRIVATE -w)

# The same for the undefined-behaviour checks: a report in JUCE's own files
# goes on (tools/sanitizers/ubsan-suppressions.txt names those known), while
# our code stops at its first one.
if(ORVEX_SANITIZER STREQUAL "address")
    target_compile_options(orvex_juce PRIVATE -fsanitize-recover=undefined)
endif()

# The module targets were linked PRIVATE so that their sources compile here
# only; hand their include folders and module flags on to whoever links us.
set_property(TARGET orvex_juce APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    $<TARGET_PROPERTY:orvex_juce,INCLUDE_DIRECTORIES>)
set_property(TARGET orvex_juce APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
    $<TARGET_PROPERTY:orvex_juce,COMPILE_DEFINITIONS>)
