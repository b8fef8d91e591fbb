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

# The archive is embedded as the toolkit's binary data (juceaide), as
# juce_add_binary_data does; that function writes its list of input files at
# every configure, and the data were generated and compiled again at every
# build that configured. Here the list is written only when it changes, and
# the generation depends on the archive itself, so the data are made again
# only when a resource changed.
set(ORVEX_RESOURCE_DATA_DIR ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_orvex_resources/JuceLibraryCode)
set(ORVEX_RESOURCE_DATA_LIST ${ORVEX_RESOURCE_DATA_DIR}/input_file_list)
set(ORVEX_RESOURCE_DATA_SOURCES ${ORVEX_RESOURCE_DATA_DIR}/BinaryData1.cpp
    ${ORVEX_RESOURCE_DATA_DIR}/ResourceArchive.h)
file(MAKE_DIRECTORY ${ORVEX_RESOURCE_DATA_DIR})
file(CONFIGURE OUTPUT ${ORVEX_RESOURCE_DATA_LIST} CONTENT "${ORVEX_RESOURCE_ARCHIVE}\n")

add_custom_command(
    OUTPUT ${ORVEX_RESOURCE_DATA_SOURCES}
    COMMAND juce::juceaide binarydata res ResourceArchive.h ${ORVEX_RESOURCE_DATA_DIR} ${ORVEX_RESOURCE_DATA_LIST}
    DEPENDS ${ORVEX_RESOURCE_DATA_LIST} ${ORVEX_RESOURCE_ARCHIVE}
    COMMENT "Embedding the resource archive"
    VERBATIM)

add_library(orvex_resources STATIC ${ORVEX_RESOURCE_DATA_SOURCES})
target_include_directories(orvex_resources INTERFACE ${ORVEX_RESOURCE_DATA_DIR})
target_compile_features(orvex_resources PRIVATE cxx_std_17)

target_link_libraries(orvex_lib PRIVATE orvex_resources)
