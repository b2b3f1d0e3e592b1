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
