# The resource archive: the program's pictures and fonts in one ZIP built into
# the program as `res::box_zip`. It is made at build time by our own tool from
# our drawings under resources/ and from installed Debian packages (the Tango
# icon theme and a DejaVu font); nothing of those packages is kept in the
# repository.

set(ORVEX_ICON_THEME_DIR "/usr/share/icons/Tango/scalable" CACHE PATH
    "Scalable folder of the Tango icon theme (Debian package tango-icon-theme)")
set(ORVEX_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH
    "Folder of the DejaVu fonts (Debian package fonts-dejavu-core)")

file(GLOB ORVEX_RESOURCE_MAKER_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tools/resource-maker/*.cpp)
add_executable(resource-maker ${ORVEX_RESOURCE_MAKER_SOURCES})
target_link_libraries(resource-maker PRIVATE orvex_juce)

set(ORVEX_RESOURCE_ARCHIVE ${CMAKE_BINARY_DIR}/resources/box.zip)

# The tool lists every file it reads in the depfile, so the archive is made
# again when a drawing, an icon or a font changes. It runs without a display.
add_custom_command(
    OUTPUT ${ORVEX_RESOURCE_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            $<TARGET_FILE:resource-maker>
            --output=${ORVEX_RESOURCE_ARCHIVE}
            --depfile=${ORVEX_RESOURCE_ARCHIVE}.d
            --resources=${CMAKE_SOURCE_DIR}/resources
            --icons=${ORVEX_ICON_THEME_DIR}
            --fonts=${ORVEX_FONT_DIR}
    DEPENDS resource-maker
    DEPFILE ${ORVEX_RESOURCE_ARCHIVE}.d
    COMMENT "Making the resource archive"
    VERBATIM)

# juce_add_binary_data wants the file to exist when CMake configures, and
# its command only watches the list of file names: start from an empty
# placeholder (the build replaces it before it is embedded) and make the
# embedding depend on the archive itself.
if(NOT EXISTS ${ORVEX_RESOURCE_ARCHIVE})
    file(WRITE ${ORVEX_RESOURCE_ARCHIVE} "")
endif()

juce_add_binary_data(orvex_resources
    NAMESPACE res
    HEADER_NAME ResourceArchive.h
    SOURCES ${ORVEX_RESOURCE_ARCHIVE})

add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_orvex_resources/JuceLibraryCode/BinaryData1.cpp
    APPEND
    DEPENDS ${ORVEX_RESOURCE_ARCHIVE})

target_link_libraries(orvex_lib PRIVATE orvex_resources)
