# Everything of the program but its entry point, shared by the program and
# the tests.

pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Movie playback (Debian's libmpv-dev).
pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv)
find_package(SQLite3 REQUIRED)
find_package(GIF REQUIRED)

file(GLOB_RECURSE ORVEX_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/source/*.cpp)
list(REMOVE_ITEM ORVEX_SOURCES ${CMAKE_SOURCE_DIR}/source/frame/Main.cpp)
# The web helper is a program of its own (cmake/WebHelper.cmake); the rule of
# where the sign-in may go is a library of its own (cmake/SiteRule.cmake) that
# holds for the program's own requests too.
list(FILTER ORVEX_SOURCES EXCLUDE REGEX "/source/(webhelper|siterule)/")

add_library(orvex_lib STATIC ${ORVEX_SOURCES})
target_include_directories(orvex_lib PUBLIC ${CMAKE_SOURCE_DIR}/source)
target_link_libraries(orvex_lib PUBLIC orvex_juce orvex_site_rule PkgConfig::SECRET SQLite::SQLite3 GIF::GIF ${CMAKE_DL_LIBS})
# libmpv is loaded when the first movie opens (platform/MpvLibrary), not
# linked: the program needs its headers only.
target_include_directories(orvex_lib PUBLIC ${MPV_INCLUDE_DIRS})
include(GNUInstallDirs)
target_compile_definitions(orvex_lib PUBLIC
    ORVEX_DEFAULT_BASE_URL="${ORVEX_DEFAULT_BASE_URL}"
    ORVEX_COMMON_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/orvex-player")
target_compile_options(orvex_lib PRIVATE -Wall -Wextra)

# The browser starts the web helper found beside the running program; test
# programs, built in folders of their own, fall back to the build's own copy.
add_dependencies(orvex_lib orvex_web_helper)
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/platform/EmbeddedWebBrowser.cpp PROPERTIES
    COMPILE_DEFINITIONS "ORVEX_WEB_HELPER_BUILD_PATH=\"$<TARGET_FILE:orvex_web_helper>\"")

# HTTP goes through libcurl (JUCE_USE_CURL=1); JUCE's CMake adds it only for
# targets made with its own helpers.
# Debian's JUCE also decodes images with the system's libpng and libjpeg.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(orvex_juce PUBLIC PkgConfig::CURL PNG::PNG JPEG::JPEG)
