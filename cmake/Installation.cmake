# The layout that `cmake --install <build> --prefix P` makes, and that the
# build folder repeats, so that a program run from the build finds its data
# the same way as an installed one:
#   bin/Orvex-Player, bin/orvex-web-helper (the program starts the helper
#       found beside itself)
#   lib/orvex-player/web-extensions/liborvex-web-guard.so (the helper's
#       extension, found from the helper's folder)
#   share/orvex-player/ the manuals (the program's common data folder)
#   share/applications/orvex-player.desktop, share/icons/hicolor/scalable/apps/orvex-player.svg

set_target_properties(OrvexPlayer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The manuals, in Italian (courses language 0) and English, made from their
# text sources by our own script.
set(ORVEX_MANUAL_DIR ${CMAKE_BINARY_DIR}/share/orvex-player)
set(ORVEX_MANUALS)
foreach(manual "manuale-it.txt|Manuale Orvex-Player.pdf" "manual-en.txt|Orvex-Player Manual.pdf")
    string(REPLACE "|" ";" manual "${manual}")
    list(GET manual 0 source)
    list(GET manual 1 output)
    add_custom_command(
        OUTPUT "${ORVEX_MANUAL_DIR}/${output}"
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVEX_MANUAL_DIR}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make-manual.py
                ${CMAKE_SOURCE_DIR}/resources/manual/${source} "${ORVEX_MANUAL_DIR}/${output}"
        DEPENDS ${CMAKE_SOURCE_DIR}/tools/make-manual.py ${CMAKE_SOURCE_DIR}/resources/manual/${source}
        COMMENT "Making ${output}"
        VERBATIM)
    list(APPEND ORVEX_MANUALS "${ORVEX_MANUAL_DIR}/${output}")
endforeach()
add_custom_target(orvex_manuals ALL DEPENDS ${ORVEX_MANUALS})
add_dependencies(OrvexPlayer orvex_manuals)

include(GNUInstallDirs)
install(TARGETS OrvexPlayer orvex_web_helper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Not CMAKE_INSTALL_LIBDIR: the helper looks for it at this one place.
install(TARGETS orvex_web_guard LIBRARY DESTINATION lib/orvex-player/web-extensions)
install(FILES ${ORVEX_MANUALS} DESTINATION ${CMAKE_INSTALL_DATADIR}/orvex-player)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/orvex-player.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The desktop entry names the program by its full installed path, which is
# known only when installing (`--prefix` may change it).
install(CODE "
    set(ORVEX_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Orvex-Player\")
    set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/orvex-player.desktop\")
    message(STATUS \"Installing: \${entry}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/resources/desktop/orvex-player.desktop.in\" \"\${entry}\" @ONLY)
")
