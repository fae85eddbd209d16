# What `cmake --install` puts beside the programs, and the Debian package of
# all of it: `cpack -G DEB` in the build folder.

# The man pages, with this release's version, compressed as Debian keeps them.
foreach(page leafdeck leafdeck-player)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/man/${page}.1
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND LEAFDECK_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${LEAFDECK_MAN_PAGES})
install(FILES ${LEAFDECK_MAN_PAGES} DESTINATION share/man/man1)

set(LEAFDECK_PACKAGE_MAINTAINER "Leafdeck maintainers <maintainers@leafdeck.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

# The licences of Leafdeck and of the parts it carries (copyright, in
# Debian's machine-readable format) and the changelog, as Debian keeps them.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION share/doc/leafdeck)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME leafdeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "page-turning book player and book builder")
# Wrapped by hand, as the control file keeps it: no line may start with "."
# (a control statement there) or run past 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Leafdeck shows page-turning books made for a Flash-based book player: a book\n"
    "executable carries its pages, its start movie and the engine movies in a\n"
    "container appended to the player. leafdeck-player opens such a book from any\n"
    "file that carries one - a Leafdeck book, or a Windows book executable named\n"
    "*.exe or *.scr - unpacks it into a private work folder and shows it full\n"
    "screen, the movies running in the Ruffle Flash emulator. The leafdeck tool\n"
    "builds books from a source folder and looks inside them.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LEAFDECK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, from dpkg-shlibdeps (the web engine's
# library brings its helper process, libqt6webenginecore6-bin, with it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# xz on every core: the programs carry the emulator and are tens of megabytes.
set(CPACK_THREADS 0)
include(CPack)
