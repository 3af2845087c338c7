# The Debian package (scripts/package.sh): its documents in /usr/share/doc/tavrel-events and CPack's DEB generator.
# A native package: this project makes the package itself, so its version is the program's (no Debian revision),
# and its change log is changelog.gz.
set(TAVREL_PACKAGE_MAINTAINER "Tavrel Dev <dev@tavrel-events.example.net>" CACHE STRING
    "The package's maintainer, as Name <address>")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavrel-events)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_dir})

# The change log's date in the form Debian's change logs use (RFC 5322), from the release date.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${TAVREL_RELEASE_DATE} 12:00:00 UTC"
                OUTPUT_VARIABLE TAVREL_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog @ONLY)
tavrel_gzip(tavrel_changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
            ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel-events)
set(CPACK_PACKAGE_VENDOR "Pelmor")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavrel-events.example.net/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "countdowns and spoken alerts for a game server's weekly events")
# The first line of the package's description is the summary; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tavrel Events is a small companion for the players of one online game server,
which runs a fixed weekly timetable of events in its own time zone. It shows a
live countdown and the local start time of each event, the next two upcoming
events among those ticked, a running server clock and the whole timetable.
.
Ticked events are announced aloud before they start and when they start,
through the system's text-to-speech voices, or as desktop notifications when
speech does not work. The game's window can be minimised, or hidden together
with the program behind a tray icon.")
# The libraries the program links, from dpkg-shlibdeps, and the plugins Qt loads at run time, which no link shows:
# the Wayland platform (the X11 one, the ICO reader and the TLS backend come with libqt6gui6 and libqt6network6,
# which the program links) and both speech engines (speech-dispatcher first, flite when it fails). Recommended: the
# speech-dispatcher service, which the first engine speaks through, flite, and xdg-open for the website's links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, qt6-speech-speechd-plugin, qt6-speech-flite-plugin")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, flite, xdg-utils")
# Stripped as Debian's own packages are: symbols not needed to run, and the compiler's notes.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip.cmake)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
