# Cross-build for MS-DOS: real-mode code for a 386 or later with an x87, made by Debian's
# clang for a freestanding ELF target in 16-bit mode, linked by ld.lld with the project's
# own linker script and made an MZ executable by the project's own header step.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(TIDEWELL_DOS ON CACHE BOOL "Build the MS-DOS program" FORCE)

find_program(TIDEWELL_DOS_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(TIDEWELL_DOS_LLD NAMES ld.lld-14 ld.lld REQUIRED)
find_program(TIDEWELL_DOS_OBJCOPY NAMES llvm-objcopy-14 llvm-objcopy objcopy REQUIRED)
find_program(TIDEWELL_DOS_NM NAMES llvm-nm-14 llvm-nm nm REQUIRED)
set(CMAKE_CXX_COMPILER ${TIDEWELL_DOS_CLANG})
set(CMAKE_ASM_COMPILER ${TIDEWELL_DOS_CLANG})
set(CMAKE_CXX_COMPILER_TARGET i386-pc-none-elf)
set(CMAKE_ASM_COMPILER_TARGET i386-pc-none-elf)
# The compiler checks build a library only: there is no C library to link a test program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -fno-exceptions: there is no exception runtime here (cmake/TidewellWarnings.cmake says why
# the product code is built without exceptions on every build).
set(tidewell_dos_flags "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-stack-protector \
-fno-threadsafe-statics -ffunction-sections -fdata-sections -fno-builtin-printf")
set(CMAKE_CXX_FLAGS_INIT "${tidewell_dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os -DNDEBUG")

# Linked by ld.lld itself: no start files, no C library.
set(CMAKE_CXX_LINK_EXECUTABLE
  "${TIDEWELL_DOS_LLD} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

# Headers. The program is freestanding but uses header-only parts of the C++ library
# (std::array, std::span, std::string_view, <algorithm>, <charconv>, <cstring>'s
# declarations), which only a hosted library's headers provide. They are taken, by
# cmake/TidewellDos.cmake, from where `g++ -m32` on Debian's amd64 takes them, and nowhere
# else (-nostdinc):
# - libstdc++'s version-neutral headers, /usr/include/c++/RELEASE (libstdc++-RELEASE-dev);
# - its configuration for 32-bit targets, /usr/include/x86_64-linux-gnu/c++/RELEASE/32
#   (lib32stdc++-RELEASE-dev): c++config.h says there that size_t is unsigned int and
#   ptrdiff_t int, as they are here, where the 64-bit one beside it describes another
#   target;
# - clang's own headers (stddef.h, stdint.h, float.h, limits.h, stdarg.h), which follow
#   the target;
# - the C library's headers behind them, /usr/include/x86_64-linux-gnu and /usr/include
#   (libc6-dev), which serve both x86 word sizes and take the 32-bit one here (__WORDSIZE
#   32), completed for it by libc6-dev-i386 (gnu/stubs-32.h).
# (fast_float's headers, from libfast-float-dev, are added by src/textio for every build.)
# Only declarations, types and inline code are taken from them: nothing of either library
# is linked, and the C functions the program calls through them (the memory and string
# routines, malloc and free, floor and fmod) are those of its own runtime.
# The release is fixed here, not the newest one installed, so that installing or
# upgrading the host's compiler cannot change the headers under the program; the
# configuration checks the headers found (the release, the 32-bit kind, the C library's
# word size) and stops, naming what is wrong and the package to install, before anything
# is compiled. A change of release is made here, and the program's bytes compared.
set(TIDEWELL_DOS_LIBSTDCXX_RELEASE 12 CACHE STRING
  "Release of libstdc++ whose headers the MS-DOS build compiles against")
