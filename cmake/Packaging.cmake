# The manual page, and the Debian package built by
# `cmake --build build --target package` (or `cpack -G DEB` in the build
# folder) from what `cmake --install` puts in place.

# The manual page, compressed as Debian wants it (and man reads it anywhere).
set(VORTANOX_MAN_PAGE ${CMAKE_BINARY_DIR}/man/vortanox.6)
configure_file(${PROJECT_SOURCE_DIR}/desktop/vortanox.6.in ${VORTANOX_MAN_PAGE} @ONLY)
add_custom_command(
  OUTPUT ${VORTANOX_MAN_PAGE}.gz
  # -n: no name or time stamp in the header, so the package is reproducible.
  COMMAND gzip -9nkf ${VORTANOX_MAN_PAGE}
  DEPENDS ${VORTANOX_MAN_PAGE}
  COMMENT "Compressing the manual page")
add_custom_target(man-page ALL DEPENDS ${VORTANOX_MAN_PAGE}.gz)
install(FILES ${VORTANOX_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortanox)
set(CPACK_PACKAGE_VENDOR "Vortanox developers")
set(CPACK_PACKAGE_CONTACT
    "Vortanox developers <maintainers@users.noreply.c-seed-83fcadeb.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player hot-seat arcade game around Mars")
# Lines of at most 80 characters, as dpkg shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vortanox is a hot-seat arcade game for two people sharing one computer,"
  "its mouse and its keyboard. The attacker spends points on a fleet of four"
  "ship classes and paints it into a grid; the defender fights that fleet in"
  "real time with a gun at the bottom of the window while the ships sink"
  "towards Mars, raise their shields and fire back."
  ""
  "Level after level the attacker's budget grows; a result screen keeps the"
  "match score and lets the players swap seats. The game speaks German.")
# The version comes from project(); the architecture from
# `dpkg --print-architecture` (CPack's default): vortanox_1.0_amd64.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The game's text layout is drawn for Arial's metrics; without such a font
# it falls back on a plain built-in one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's layout for a game and the Debian documentation, added to the
# staged files before they are packed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake)
set(CPACK_VORTANOX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_VORTANOX_STRIP ${CMAKE_STRIP})
include(CPack)
