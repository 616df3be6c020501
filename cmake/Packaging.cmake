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
