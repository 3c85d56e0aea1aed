# Installing the host programs and their manual pages, and packing them as a
# .tar.gz and a .deb with CPack (`cpack` in the build folder).
include(GNUInstallDirs)

set(MANUAL_PAGES ${CMAKE_SOURCE_DIR}/man/lmpview.1 ${CMAKE_SOURCE_DIR}/man/fogfix.1)

install(TARGETS lmpview fogfix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The installed programs lose the compilers' notes in .comment as well, as
# Debian's own strip of a package's programs takes them out: they serve no
# one who runs the programs.
if(CMAKE_OBJCOPY)
  set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
  foreach(program lmpview fogfix)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"${installed}/$<TARGET_FILE_NAME:${program}>\" COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()

# What lintian reports of the package that is so on purpose, each with why.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PACKAGE_NAME})

# Debian ships manual pages, changelogs and documents over 4 kB compressed;
# where gzip is missing they go in as they are, which man and zless read
# just as well.
find_program(GZIP_PROGRAM gzip)
set(COMPRESSED_FILES)
function(install_compressed source destination name)
  if(GZIP_PROGRAM)
    set(compressed ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${compressed}
      DEPENDS ${source}
      VERBATIM)
    install(FILES ${compressed} DESTINATION ${destination})
    set(COMPRESSED_FILES ${COMPRESSED_FILES} ${compressed} PARENT_SCOPE)
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

foreach(page IN LISTS MANUAL_PAGES)
  get_filename_component(name ${page} NAME)
  install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man1 ${name})
endforeach()

set(DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_NAME})
install_compressed(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${DOC_DIR} CHANGELOG.md)

# The package is its own upstream (a native package), so Debian looks for
# its changelog, in Debian's format, as changelog.gz. Its newest entry must
# be this version, or the package would contradict itself.
set(DEBIAN_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${DEBIAN_CHANGELOG} newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^${PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with \"${newest_entry}\", "
    "not an entry for ${PACKAGE_NAME} ${PROJECT_VERSION}")
endif()
install_compressed(${DEBIAN_CHANGELOG} ${DOC_DIR} changelog)

if(COMPRESSED_FILES)
  add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED_FILES})
endif()

set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The lmpview and fogfix developers")

# Debian's machine-readable copyright file, made from LICENSE so that the
# licence is written once: the holders from its copyright line, and the
# grant after it with each line indented by a space and each empty line
# written " .", as the format wants.
string(REPLACE "\n\n" "\n.\n" DEBIAN_LICENSE_GRANT "${LICENSE_GRANT}")
string(REPLACE "\n" "\n " DEBIAN_LICENSE_GRANT " ${DEBIAN_LICENSE_GRANT}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in
  ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${DOC_DIR})

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "DOOM data file tools: set a demo's perspective, patch doom.wad for an add-on")
set(CPACK_PACKAGE_DESCRIPTION "Two small console programs that change DOOM data files in place.
lmpview shows how many players a demo recording (LMP file) holds and whose
view it shows, and writes the player you choose into its header. fogfix
renames five names near the end of the game archive doom.wad so that
version 1.5 of the game can be played with a companion add-on.")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Tools for the game's files, not a game: Debian's games section is for
# programs installed in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps names the run-time libraries the programs were linked
# against, at the versions they need; without it the package names none.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The packages are the same bytes whenever they are made from one commit,
# wherever and by whomever: the time is SOURCE_DATE_EPOCH, and the scripts
# do the rest.
configure_file(${CMAKE_SOURCE_DIR}/cmake/cpack-project-config.cmake.in
  ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/cpack-folder-modes.cmake)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(CPACK_PYTHON ${Python3_EXECUTABLE})
  set(CPACK_NORMALIZE_PACKAGES ${CMAKE_SOURCE_DIR}/packaging/normalize_packages.py)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/cpack-normalize-packages.cmake)
else()
  message(STATUS "The packages keep the order, owners and modes of this machine's files: "
    "making them the same everywhere needs Python 3")
endif()

# Outside a git checkout the source package is the source folder less what
# .gitignore names and this build.
function(escaped_for_regex path result)
  string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" escaped "${path}")
  set(${result} ${escaped} PARENT_SCOPE)
endfunction()
escaped_for_regex(${CMAKE_SOURCE_DIR} source_regex)
escaped_for_regex(${CMAKE_BINARY_DIR} binary_regex)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git$" "/\\.git/" "^${source_regex}/build/"
  "^${source_regex}/out/" "/__pycache__/" "\\.pyc$" "^${binary_regex}/")

include(CPack)
