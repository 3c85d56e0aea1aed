# Toolchain for lmpview.exe and fogfix.exe: 64-bit Windows console programs
# built with Debian's mingw-w64. The executables are linked statically, so
# they need no DLL beyond the ones every Windows has (kernel32, msvcrt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)

# The win32 thread model: the programs make their few threads with
# CreateThread alone, and it keeps the winpthread library out of the link.
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-win32 ${MINGW_TRIPLET}-g++-posix
  ${MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# fogfix positions the archive with fseeko and ftello: 64-bit offsets, as on
# the host, so an archive past 2 GiB is handled rather than misread.
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
# The programs are linked stripped, so that what the tests run is what the
# zip holds, and their PE headers keep no time of the link, so that two
# builds of one commit give the same programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s -Wl,--no-insert-timestamp")
