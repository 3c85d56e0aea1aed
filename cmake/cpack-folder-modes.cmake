# Run by cpack once it has put the files of a package in place, before it
# packs them (CPACK_PRE_BUILD_SCRIPTS): the folders the install made get
# the modes 755, whatever umask it ran under. The files have theirs from
# the install already.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${entry})
    file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
