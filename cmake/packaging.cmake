# Installing the host programs and their manual pages, and packing them as a
# .tar.gz and a .deb with CPack (`cpack` in the build folder).
include(GNUInstallDirs)

set(PACKAGE_NAME lmpview-fogfix)
set(MANUAL_PAGES ${CMAKE_SOURCE_DIR}/man/lmpview.1 ${CMAKE_SOURCE_DIR}/man/fogfix.1)

install(TARGETS lmpview fogfix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian ships manual pages compressed; where gzip is missing they go in as
# they are, which man reads just as well.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(COMPRESSED_PAGES)
  foreach(page IN LISTS MANUAL_PAGES)
    get_filename_component(name ${page} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${page} > ${compressed}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND COMPRESSED_PAGES ${compressed})
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${COMPRESSED_PAGES})
  install(FILES ${COMPRESSED_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_NAME})

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The lmpview and fogfix developers")
set(CPACK_PACKAGE_CONTACT "lmpview and fogfix developers <lmpview-fogfix@example.org>"
  CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "DOOM data file tools: set a demo's perspective, patch doom.wad for an add-on")
set(CPACK_PACKAGE_DESCRIPTION "Two small console programs that change DOOM data files in place.
lmpview shows how many players a demo recording (LMP file) holds and whose
view it shows, and writes the player you choose into its header. fogfix
renames five names near the end of the game archive doom.wad so that
version 1.5 of the game can be played with a companion add-on.")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps names the run-time libraries the programs were linked
# against, at the versions they need; without it the package names none.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
