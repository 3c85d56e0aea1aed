# Who and what the distributions of every target name: the package and its
# copyright, the latter read from LICENSE so that the holders are written
# once.
set(PACKAGE_NAME lmpview-fogfix)
set(PACKAGE_TITLE "lmpview and fogfix")

file(READ ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
if(NOT LICENSE_TEXT MATCHES "\n(Copyright \\(c\\) ([^\n]+))\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDERS\" followed by the grant")
endif()
# "Copyright (c) 2026 the ... authors" and "2026 the ... authors"
set(COPYRIGHT_LINE ${CMAKE_MATCH_1})
set(COPYRIGHT_HOLDERS ${CMAKE_MATCH_2})
set(LICENSE_GRANT ${CMAKE_MATCH_3})
