# SOURCE_DATE_EPOCH: the one time, in seconds since 1970 (UTC), that every
# artefact of the build carries instead of the moment it was made, so that
# two builds of one commit give the same bytes. It is, in this order, what
# -DSOURCE_DATE_EPOCH= or the environment variable of that name says, the
# date of the last commit when the source tree is a git checkout of its own,
# and otherwise the date of this tree's CMakeLists.txt, which an unpacked
# source archive keeps from the commit it was made of.
#
# SOURCE_TREE_GIT is then the git program when the source tree is such a
# checkout, and empty when it is not.
find_package(Git QUIET)

set(SOURCE_TREE_GIT "")
if(GIT_EXECUTABLE)
  # A tree unpacked inside some other checkout is not that checkout.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE git_top OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(git_status EQUAL 0 AND git_top)
    file(REAL_PATH ${git_top} git_top)
    file(REAL_PATH ${CMAKE_SOURCE_DIR} source_top)
    if(git_top STREQUAL source_top)
      set(SOURCE_TREE_GIT ${GIT_EXECUTABLE})
    endif()
  endif()
endif()

if(DEFINED SOURCE_DATE_EPOCH)
  set(source_date_from "-DSOURCE_DATE_EPOCH")
elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  set(source_date_from "the environment")
elseif(SOURCE_TREE_GIT)
  execute_process(COMMAND ${SOURCE_TREE_GIT} log -1 --format=%ct
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(source_date_from "the last commit")
  # A new commit or another branch checked out is a new date: the build
  # configures itself again when HEAD or the branch it names moves.
  execute_process(COMMAND ${SOURCE_TREE_GIT} symbolic-ref -q HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(ref HEAD ${branch})
    execute_process(COMMAND ${SOURCE_TREE_GIT} rev-parse --git-path ${ref}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE ref_file OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH ${ref_file} ref_file BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
    if(EXISTS ${ref_file})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ref_file})
    endif()
  endforeach()
else()
  file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt SOURCE_DATE_EPOCH "%s" UTC)
  set(source_date_from "the date of CMakeLists.txt")
endif()

if(NOT SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH from ${source_date_from} is \"${SOURCE_DATE_EPOCH}\", "
    "not a number of seconds since 1970")
endif()
# string(TIMESTAMP) gives this time too.
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
