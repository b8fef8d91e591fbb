# JUCE's modules are compiled once, into one static library that the program
# and every test binary link.

add_library(orvex_juce STATIC)

# JUCE 7.0.5's Linux message loop keeps the callbacks of one round in a single
# member list, which a nested loop (a box's modal loop, the keyring's wait, run
# from inside a callback) clears and refills while the outer round still walks
# it: the outer round then calls through freed memory and the program crashes.
# The module is compiled from a copy whose round keeps a list of its own; the
# rest of the module is the installed one, unchanged.
set(_orvex_events_copy ${CMAKE_BINARY_DIR}/juce-patched)
set(_orvex_events_file native/juce_linux_Messaging.cpp)
file(READ ${JUCE_MODULES_DIR}/juce_events/${_orvex_events_file} _orvex_events_text)
set(_orvex_events_old "        callbackStorage.clear();\n")
set(_orvex_events_new "        std::vector<SharedCallback> callbackStorage; // this round's own\n")
string(FIND "${_orvex_events_text}" "${_orvex_events_old}" _orvex_events_at)
if(_orvex_events_at EQUAL -1)
    message(FATAL_ERROR "JUCE's ${_orvex_events_file} is not the one the message loop's mend was made for: "
        "check whether a nested message loop still clears the outer round's callbacks, then adjust "
        "cmake/JuceLibrary.cmake")
endif()
string(REPLACE "${_orvex_events_old}" "${_orvex_events_new}" _orvex_events_text "${_orvex_events_text}")
# Written only when it changes, so that a new configure compiles nothing again.
file(COPY ${JUCE_MODULES_DIR}/juce_events DESTINATION ${_orvex_events_copy}
    PATTERN juce_linux_Messaging.cpp EXCLUDE)
file(WRITE ${_orvex_events_copy}/messaging.new "${_orvex_events_text}")
configure_file(${_orvex_events_copy}/messaging.new ${_orvex_events_copy}/juce_events/${_orvex_events_file}
    COPYONLY)
set_property(TARGET juce_events PROPERTY INTERFACE_SOURCES ${_orvex_events_copy}/juce_events/juce_events.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${JUCE_MODULES_DIR}/juce_events/${_orvex_events_file})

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
