# Include folders of the MS-DOS build: libstdc++'s headers serve freestanding (only its
# header-only parts are used), with the C library's headers behind them for the few
# declarations they refer to. Those headers are configured for a GNU system, which the
# compiler says it is (_GNU_SOURCE) only when it compiles for Linux. The 32-bit stubs header of the C library is not installed on
# a 64-bit system; an empty one of our own stands in for it, as no C library function is
# called through those headers.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
  OUTPUT_VARIABLE tidewell_dos_resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# The build machine's multiarch folder (x86_64-linux-gnu on Debian's amd64), where its
# configured headers live.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch
  OUTPUT_VARIABLE tidewell_dos_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(GLOB tidewell_dos_cxx_dirs LIST_DIRECTORIES true /usr/include/c++/[0-9]*)
list(SORT tidewell_dos_cxx_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET tidewell_dos_cxx_dirs 0 tidewell_dos_cxx_dir)
cmake_path(GET tidewell_dos_cxx_dir FILENAME tidewell_dos_gcc_version)
set(tidewell_dos_shim ${PROJECT_BINARY_DIR}/dos-include)
# Written only when it changes, so that a new configuration rebuilds nothing.
file(CONFIGURE OUTPUT ${tidewell_dos_shim}/gnu/stubs-32.h CONTENT "/* Written by the build: no stubs. */\n")

add_compile_definitions(TIDEWELL_DOS $<$<COMPILE_LANGUAGE:CXX>:_GNU_SOURCE>)
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-nostdinc>
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${tidewell_dos_cxx_dir}>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem /usr/include/${tidewell_dos_multiarch}/c++/${tidewell_dos_gcc_version}>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${tidewell_dos_shim}>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem ${tidewell_dos_resource_dir}/include>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem /usr/include/${tidewell_dos_multiarch}>"
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-isystem /usr/include>")
