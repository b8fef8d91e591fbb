# orvex-web-helper: the process that shows the embedded browser's pages with
# WebKit2GTK (see source/platform/EmbeddedWebBrowser.h). It is built beside
# the program, where the program looks for it, and links no JUCE.

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-3.0)

# It compiles the site rule itself, as the thread-checked build leaves the
# helper without ThreadSanitizer (below).
add_executable(orvex_web_helper
    ${CMAKE_SOURCE_DIR}/source/webhelper/WebHelperMain.cpp
    ${CMAKE_SOURCE_DIR}/source/platform/WebHelperProtocol.cpp
    ${ORVEX_SITE_RULE_SOURCES})
set_target_properties(orvex_web_helper PROPERTIES
    OUTPUT_NAME orvex-web-helper
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_include_directories(orvex_web_helper PRIVATE ${CMAKE_SOURCE_DIR}/source)
target_link_libraries(orvex_web_helper PRIVATE PkgConfig::WEBKIT)
target_compile_options(orvex_web_helper PRIVATE -Wall -Wextra)

# Debian's WebKit is not built with ThreadSanitizer, whose checks cannot see
# the atomics WebKit's threads synchronise with: a helper built with it stops
# on WebKit's own races at the first page. The thread-checked build makes the
# helper without it; the browser's side of the channel is checked there, and
# the helper itself under AddressSanitizer.
if(ORVEX_SANITIZER STREQUAL "thread")
    target_compile_options(orvex_web_helper PRIVATE -fno-sanitize=thread)
    target_link_options(orvex_web_helper PRIVATE -fno-sanitize=thread)
endif()

# The helper's extension, which WebKit loads into the process that renders the
# pages: every request passes it before it goes out, and it keeps the
# program's headers and the user's sign-in on the program's site. The helper
# finds it in lib/orvex-player/web-extensions beside its own bin folder, in
# the build as when installed, and does not start without it.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.0)

add_library(orvex_web_guard MODULE
    ${CMAKE_SOURCE_DIR}/source/webhelper/WebGuardExtension.cpp
    # Compiled here, not linked: WebKit's process carries no sanitizer runtime.
    ${ORVEX_SITE_RULE_SOURCES}
    ${CMAKE_SOURCE_DIR}/source/platform/WebHelperProtocol.cpp)
set_target_properties(orvex_web_guard PROPERTIES
    OUTPUT_NAME orvex-web-guard
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/orvex-player/web-extensions
    CXX_VISIBILITY_PRESET hidden)
target_include_directories(orvex_web_guard PRIVATE ${CMAKE_SOURCE_DIR}/source)
target_link_libraries(orvex_web_guard PRIVATE PkgConfig::WEBKIT_EXTENSION)
target_compile_options(orvex_web_guard PRIVATE -Wall -Wextra)
# WebKit's own process, which loads it, carries no sanitizer runtime.
if(ORVEX_SANITIZER_FLAGS OR ORVEX_FUZZ)
    target_compile_options(orvex_web_guard PRIVATE -fno-sanitize=all)
    target_link_options(orvex_web_guard PRIVATE -fno-sanitize=all)
endif()
add_dependencies(orvex_web_helper orvex_web_guard)
