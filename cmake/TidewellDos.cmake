# Include folders of the MS-DOS build, found and checked before anything is compiled:
# libstdc++'s headers of the release that cmake/dos-i386.cmake names, in their 32-bit
# configuration, clang's own headers, and the C library's headers behind them in theirs
# (the toolchain file says why these). The folders are given with -nostdinc, so that the
# compiler adds none of its own, and the libstdc++ headers serve freestanding: only their
# header-only parts are used. Those headers are configured for a GNU system, which the
# compiler says it is (_GNU_SOURCE) only when it compiles for Linux.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
  OUTPUT_VARIABLE tidewell_dos_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# The build machine's multiarch folder (x86_64-linux-gnu on Debian's amd64), where its
# configured headers live.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
  OUTPUT_VARIABLE tidewell_dos_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(tidewell_dos_release ${TIDEWELL_DOS_LIBSTDCXX_RELEASE})
set(tidewell_dos_cxx_dir /usr/include/c++/${tidewell_dos_release})
# The 32-bit configuration may be named instead (-D), for a machine that keeps it elsewhere;
# whatever is named is checked as the default is.
if(NOT DEFINED TIDEWELL_DOS_LIBSTDCXX_CONFIG)
  set(TIDEWELL_DOS_LIBSTDCXX_CONFIG
    /usr/include/${tidewell_dos_multiarch}/c++/${tidewell_dos_release}/32)
endif()
set(tidewell_dos_include_dirs ${tidewell_dos_cxx_dir} ${TIDEWELL_DOS_LIBSTDCXX_CONFIG}
  ${tidewell_dos_resource_dir}/include /usr/include/${tidewell_dos_multiarch} /usr/include)

# tidewell_dos_headers_missing(<what> <file> <package>): stops the configuration when the
# file that shows a part of the header set is not there.
function(tidewell_dos_headers_missing what file package)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The MS-DOS build compiles against ${what}: ${file} is missing "
      "(Debian's ${package} installs it; cmake/dos-i386.cmake says why these headers)")
  endif()
endfunction()
tidewell_dos_headers_missing("libstdc++ ${tidewell_dos_release}'s headers"
  ${tidewell_dos_cxx_dir}/string_view libstdc++-${tidewell_dos_release}-dev)
tidewell_dos_headers_missing("libstdc++ ${tidewell_dos_release}'s configuration for 32-bit targets"
  ${TIDEWELL_DOS_LIBSTDCXX_CONFIG}/bits/c++config.h lib32stdc++-${tidewell_dos_release}-dev)
tidewell_dos_headers_missing("the C library's headers for 32-bit x86"
  /usr/include/${tidewell_dos_multiarch}/gnu/stubs-32.h libc6-dev-i386)

# What the headers say once the compiler reads them as the build will: its macros after a
# header of each library, with the build's target, flags and folders.
set(tidewell_dos_probe ${PROJECT_BINARY_DIR}/dos-header-probe.cpp)
file(CONFIGURE OUTPUT ${tidewell_dos_probe} CONTENT "#include <cstddef>\n#include <cstring>\n")
separate_arguments(tidewell_dos_probe_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
list(TRANSFORM tidewell_dos_include_dirs PREPEND -isystem OUTPUT_VARIABLE tidewell_dos_isystem)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} --target=${CMAKE_CXX_COMPILER_TARGET}
    ${tidewell_dos_probe_flags} -std=c++20 -D_GNU_SOURCE -nostdinc ${tidewell_dos_isystem}
    -E -dM ${tidewell_dos_probe}
  OUTPUT_VARIABLE tidewell_dos_macros ERROR_VARIABLE tidewell_dos_probe_errors
  RESULT_VARIABLE tidewell_dos_probe_result)
if(NOT tidewell_dos_probe_result EQUAL 0)
  message(FATAL_ERROR "The MS-DOS build's headers do not compile with "
    "${CMAKE_CXX_COMPILER} for ${CMAKE_CXX_COMPILER_TARGET}:\n${tidewell_dos_probe_errors}")
endif()
# tidewell_dos_macro(<variable> <name>): the macro's value, or NOTFOUND when not defined.
function(tidewell_dos_macro variable name)
  if("\n${tidewell_dos_macros}" MATCHES "\n#define ${name} ([^\n]*)")
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${variable} NOTFOUND PARENT_SCOPE)
  endif()
endfunction()
tidewell_dos_macro(tidewell_dos_found_release _GLIBCXX_RELEASE)
tidewell_dos_macro(tidewell_dos_found_date __GLIBCXX__)
tidewell_dos_macro(tidewell_dos_size_uint _GLIBCXX_SIZE_T_IS_UINT)
tidewell_dos_macro(tidewell_dos_ptrdiff_int _GLIBCXX_PTRDIFF_T_IS_INT)
tidewell_dos_macro(tidewell_dos_size_type __SIZE_TYPE__)
tidewell_dos_macro(tidewell_dos_ptrdiff_type __PTRDIFF_TYPE__)
tidewell_dos_macro(tidewell_dos_wordsize __WORDSIZE)
tidewell_dos_macro(tidewell_dos_glibc_major __GLIBC__)
tidewell_dos_macro(tidewell_dos_glibc_minor __GLIBC_MINOR__)
set(tidewell_dos_config_header ${TIDEWELL_DOS_LIBSTDCXX_CONFIG}/bits/c++config.h)
if(NOT tidewell_dos_found_release STREQUAL tidewell_dos_release)
  message(FATAL_ERROR "${tidewell_dos_config_header} is the configuration of libstdc++ "
    "${tidewell_dos_found_release}, not of ${tidewell_dos_release}, whose headers are in "
    "${tidewell_dos_cxx_dir}")
endif()
if(NOT tidewell_dos_size_uint STREQUAL "1" OR NOT tidewell_dos_ptrdiff_int STREQUAL "1")
  message(FATAL_ERROR "${tidewell_dos_config_header} configures libstdc++ for another "
    "target: it does not say that size_t is unsigned int and ptrdiff_t int "
    "(_GLIBCXX_SIZE_T_IS_UINT, _GLIBCXX_PTRDIFF_T_IS_INT), as a 32-bit configuration does "
    "(Debian's lib32stdc++-${tidewell_dos_release}-dev installs that one in "
    "/usr/include/${tidewell_dos_multiarch}/c++/${tidewell_dos_release}/32)")
endif()
if(NOT tidewell_dos_size_type STREQUAL "unsigned int" OR NOT tidewell_dos_ptrdiff_type STREQUAL "int")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} gives size_t as ${tidewell_dos_size_type} and "
    "ptrdiff_t as ${tidewell_dos_ptrdiff_type} for ${CMAKE_CXX_COMPILER_TARGET} with the "
    "MS-DOS flags, where the 32-bit configuration of libstdc++ takes unsigned int and int")
endif()
if(NOT tidewell_dos_wordsize STREQUAL "32")
  message(FATAL_ERROR "The C library's headers in /usr/include/${tidewell_dos_multiarch} "
    "take a word size of ${tidewell_dos_wordsize} bits for ${CMAKE_CXX_COMPILER_TARGET}, "
    "not 32: they do not serve 32-bit x86")
endif()
message(STATUS "MS-DOS build's headers: libstdc++ ${tidewell_dos_release} "
  "(${tidewell_dos_found_date}) configured for 32-bit targets, and the C library "
  "${tidewell_dos_glibc_major}.${tidewell_dos_glibc_minor} for 32-bit x86")

add_compile_definitions(TIDEWELL_DOS $<$<COMPILE_LANGUAGE:CXX>:_GNU_SOURCE>)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-nostdinc>)
foreach(directory IN LISTS tidewell_dos_include_dirs)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${directory}>")
endforeach()
