# Toolchain for the 32-bit host programs: the POSIX sources built for i386
# with the host's own compiler and -m32 (Debian's gcc-multilib and
# g++-multilib), so that a 32-bit long, size_t and C library are tried where
# they really are. The outer build passes its compiler and build type, and
# the project's own flags are the same as for the 64-bit programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(HOST_32_BIT ON)

set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
