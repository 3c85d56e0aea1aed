# Who and what the distributions of every target name: the package, its
# maintainer and its copyright, the last read from LICENSE so that the
# holders are written once.
set(PACKAGE_NAME lmpview-fogfix)
set(PACKAGE_TITLE "lmpview and fogfix")
set(CPACK_PACKAGE_CONTACT "lmpview and fogfix developers <lmpview-fogfix@example.org>"
  CACHE STRING "Maintainer named in the packages")

file(READ ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
if(NOT LICENSE_TEXT MATCHES "\n(Copyright \\(c\\) ([0-9]+) ([^\n]+))\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDERS\" followed by the grant")
endif()
# "Copyright (c) 2026 the ... authors", "2026 the ... authors", "the ... authors"
set(COPYRIGHT_LINE ${CMAKE_MATCH_1})
set(COPYRIGHT_HOLDERS "${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
set(COPYRIGHT_AUTHORS ${CMAKE_MATCH_3})
set(LICENSE_GRANT ${CMAKE_MATCH_4})
