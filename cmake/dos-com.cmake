# Toolchain for the MS-DOS programs: tiny-model .COM files for a 386 or
# later, made with the host's own g++ and binutils. -m16 emits 32-bit code
# with size prefixes that runs in real mode with every address below 64 KiB.
# There is no C library, no libgcc and no static constructors here: the
# runtime under dos/ supplies start-up and the few library functions used.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(DOS ON)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

set(DOS_FLAGS "-m16 -march=i386")
# Every byte of a .COM file counts, and 32-bit code in real mode pays a
# prefix for each stack access: arguments go in EAX, EDX and ECX (the asm
# that calls C++ or is called by it follows suit), small structures come
# back in EAX and EDX rather than through memory, nothing keeps a frame
# pointer, and the stack and the data are aligned as a 386 needs them, not
# to the cache lines that speed a larger machine.
# The build adds these to every C++ compile rather than to the flags that
# seed the cache, since the runtime's asm depends on them: a build folder
# made before they changed must not keep the old ones.
set(DOS_CODE_OPTIONS -mregparm=3 -freg-struct-return -fomit-frame-pointer
  -mpreferred-stack-boundary=2 -malign-data=abi)
# __MSDOS__ tells the programs' sources which system they are built for, as
# the compilers of MS-DOS have always said it.
set(CMAKE_CXX_FLAGS_INIT "${DOS_FLAGS} -D__MSDOS__ -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie \
-fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics -fno-use-cxa-atexit \
-nostdlib -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_ASM_FLAGS_INIT "${DOS_FLAGS}")

get_filename_component(DOS_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/../dos ABSOLUTE)
# Found before the compiler's own headers, so <cstdio> and <cstring> are the
# runtime's; <cstdint> and <cstddef> stay GCC's freestanding ones.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${DOS_RUNTIME_DIR}/include)
set(DOS_LINKER_SCRIPT ${DOS_RUNTIME_DIR}/com.ld)

# The compiler checks cannot link a program without the runtime.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# ld links an ELF image at the .COM's addresses, since it drops the sections
# no program reaches only from an ELF output; any undefined symbol fails the
# link. objcopy then makes the flat image of it.
find_program(DOS_LD NAMES ld REQUIRED)
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
# A program's own options come before the script, so that the symbols they
# define are there when the script asks whether they are.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${DOS_LD} -m elf_i386 <LINK_FLAGS> -T ${DOS_LINKER_SCRIPT} --gc-sections --no-undefined \
--orphan-handling=error -z noexecstack --no-warn-rwx-segments -Map=<TARGET>.map \
<OBJECTS> --start-group <LINK_LIBRARIES> --end-group -o <TARGET>.elf \
&& ${DOS_OBJCOPY} -O binary <TARGET>.elf <TARGET>")
