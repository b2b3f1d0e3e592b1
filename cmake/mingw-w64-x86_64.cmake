# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers
# (package g++-mingw-w64-x86-64). The posix threads variant is preferred: its C++ library
# has std::thread and std::mutex, which GoogleTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIDEWELL_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${TIDEWELL_MINGW_TRIPLET}-g++-posix ${TIDEWELL_MINGW_TRIPLET}-g++
  REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${TIDEWELL_MINGW_TRIPLET}-gcc-posix ${TIDEWELL_MINGW_TRIPLET}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${TIDEWELL_MINGW_TRIPLET}-windres)

# Headers and libraries come from the target's tree only; programs run on the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${TIDEWELL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
