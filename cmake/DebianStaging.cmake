# Run by cpack after it has installed the project into its staging folder
# and before it packs the Debian package.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(dir_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Debian keeps games in /usr/games. The program finds its data through
# ../share/vortanox from there just as from bin/.
if(EXISTS "${root}/bin/vortanox")
  file(MAKE_DIRECTORY "${root}/games")
  file(CHMOD "${root}/games" PERMISSIONS ${dir_permissions})
  file(RENAME "${root}/bin/vortanox" "${root}/games/vortanox")
  # CPack has stripped the symbols; the compiler's notes go as well, as
  # Debian's own packaging tools do it.
  execute_process(
    COMMAND "${CPACK_VORTANOX_STRIP}" --remove-section=.comment
            --remove-section=.note "${root}/games/vortanox"
    RESULT_VARIABLE strip_status)
  if(NOT strip_status EQUAL 0)
    message(FATAL_ERROR "strip failed on the program: ${strip_status}")
  endif()
  file(GLOB left "${root}/bin/*")
  if(NOT left)
    file(REMOVE_RECURSE "${root}/bin")
  endif()
endif()

# The copyright file and the changelog, compressed without a time stamp.
# The changelog's newest entry must be the version packed.
file(STRINGS "${CPACK_VORTANOX_PACKAGING_DIR}/changelog" newest LIMIT_COUNT 1)
string(REPLACE "." "\\." version_pattern "${CPACK_PACKAGE_VERSION}")
if(NOT newest MATCHES "^vortanox \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${newest}\": "
                      "add an entry for version ${CPACK_PACKAGE_VERSION}")
endif()
set(doc "${root}/share/doc/vortanox")
file(MAKE_DIRECTORY "${doc}")
file(CHMOD "${root}/share/doc" "${doc}" PERMISSIONS ${dir_permissions})
file(COPY_FILE "${CPACK_VORTANOX_PACKAGING_DIR}/copyright" "${doc}/copyright")
execute_process(
  COMMAND gzip -9n -c "${CPACK_VORTANOX_PACKAGING_DIR}/changelog"
  OUTPUT_FILE "${doc}/changelog.gz"
  RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the changelog: ${gzip_status}")
endif()
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS ${file_permissions})
