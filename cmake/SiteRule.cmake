# The rule of where the program's headers and the user's sign-in may go
# (source/siterule): the web helper, its extension and the engine's own
# requests all judge by it. Plain C++ over GLib's address parser, no JUCE.
# The engine links this library; the helper and its extension compile the
# sources themselves, as the sanitizer builds leave them unchecked in part.

pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

set(ORVEX_SITE_RULE_SOURCES
    ${CMAKE_SOURCE_DIR}/source/siterule/SignInGuard.cpp
    ${CMAKE_SOURCE_DIR}/source/siterule/WebOrigin.cpp)

add_library(orvex_site_rule STATIC ${ORVEX_SITE_RULE_SOURCES})
target_include_directories(orvex_site_rule PUBLIC ${CMAKE_SOURCE_DIR}/source)
target_link_libraries(orvex_site_rule PUBLIC PkgConfig::GLIB)
target_compile_options(orvex_site_rule PRIVATE -Wall -Wextra)
