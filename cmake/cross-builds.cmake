# The MS-DOS and Windows programs, and the host programs again for 32 bits,
# are built from the same tree as separate CMake builds with their own
# toolchains, below this build's folder, so that one configure of the host
# build makes and tests every target.
include(ExternalProject)

option(BUILD_DOS_PROGRAMS "Also build LMPVIEW.COM and FOGFIX.COM" ON)
option(BUILD_WINDOWS_PROGRAMS "Also build lmpview.exe and fogfix.exe where mingw-w64 exists" ON)
option(BUILD_HOST32_PROGRAMS "Also build the host programs for 32 bits where the compiler can" ON)

set(DOS_BINARY_DIR ${CMAKE_BINARY_DIR}/dos)
set(WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
set(HOST32_BINARY_DIR ${CMAKE_BINARY_DIR}/host32)

function(add_cross_build name toolchain binary_dir)
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${binary_dir}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS
      --toolchain ${toolchain}
      -DWARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS}
      -DSOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH}
      -DCPACK_PACKAGE_CONTACT=${CPACK_PACKAGE_CONTACT}
      ${ARGN}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)
endfunction()

set(DOS_PROGRAMS_BUILT OFF)
if(BUILD_DOS_PROGRAMS AND EXISTS ${CMAKE_SOURCE_DIR}/cmake/dos-com.cmake)
  add_cross_build(dos_programs ${CMAKE_SOURCE_DIR}/cmake/dos-com.cmake ${DOS_BINARY_DIR}
    -DCMAKE_BUILD_TYPE=MinSizeRel)
  set(DOS_PROGRAMS_BUILT ON)
endif()

set(WINDOWS_PROGRAMS_BUILT OFF)
find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++-posix
  x86_64-w64-mingw32-g++)
if(BUILD_WINDOWS_PROGRAMS AND MINGW_CXX AND EXISTS ${CMAKE_SOURCE_DIR}/cmake/windows-mingw.cmake)
  add_cross_build(windows_programs ${CMAKE_SOURCE_DIR}/cmake/windows-mingw.cmake
    ${WINDOWS_BINARY_DIR} -DCMAKE_BUILD_TYPE=Release)
  set(WINDOWS_PROGRAMS_BUILT ON)
endif()

# The compiler must link a 32-bit C++ program, which it does with Debian's
# gcc-multilib and g++-multilib.
set(HOST32_PROGRAMS_BUILT OFF)
if(BUILD_HOST32_PROGRAMS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -m32)
  set(CMAKE_REQUIRED_LINK_OPTIONS -m32)
  check_cxx_source_compiles("#include <string>
int main(int argc, char** argv) { return std::string(argv[argc - 1]).empty(); }"
    HOST32_COMPILER_WORKS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(HOST32_COMPILER_WORKS)
    add_cross_build(host32_programs ${CMAKE_SOURCE_DIR}/cmake/host-i386.cmake ${HOST32_BINARY_DIR}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE})
    set(HOST32_PROGRAMS_BUILT ON)
  else()
    message(STATUS "No 32-bit host programs: ${CMAKE_CXX_COMPILER} -m32 links no C++ program "
      "here (Debian's gcc-multilib and g++-multilib)")
  endif()
endif()
