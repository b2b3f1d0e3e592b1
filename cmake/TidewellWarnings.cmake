# Compiler warnings for the project's own targets.
#
# The flags are set on each target rather than for whole directories, so that code built
# from elsewhere (GoogleTest's sources in the Windows cross-build) keeps its own flags.

# tidewell_target_warnings(target...): the project's warning flags, and -Werror when
# TIDEWELL_WERROR is on, for the sources of each target. Libraries keep the flags to
# themselves; what links them is given its own by its own call.
function(tidewell_target_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
      $<$<BOOL:${TIDEWELL_WERROR}>:-Werror>)
    set_property(TARGET ${target} PROPERTY TIDEWELL_WARNINGS ON)
  endforeach()
endfunction()

# tidewell_check_warnings(): fails the configuration when a target that compiles the
# project's own sources was not given the warning flags, so that a new library or program
# cannot go without them unnoticed. Directories added from outside the source tree (the
# GoogleTest sources) are not looked at.
function(tidewell_check_warnings)
  set(missing)
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE inside)
      if(inside)
        list(APPEND directories ${subdirectory})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_property(type TARGET ${target} PROPERTY TYPE)
      get_property(checked TARGET ${target} PROPERTY TIDEWELL_WARNINGS)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
         AND NOT checked)
        list(APPEND missing ${target})
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "No warning flags for: ${missing}; call tidewell_target_warnings() "
      "for each (cmake/TidewellWarnings.cmake)")
  endif()
endfunction()

# tidewell_target_without_exceptions(target...): the product's own code is compiled with
# -fno-exceptions. Failures travel as values (Status and Result), the MS-DOS build has no
# exception runtime at all (its toolchain file sets the same flag for every source), and a
# throw that crept into the shared code would then fail every build alike, not the MS-DOS
# one alone. Tests and their helpers keep exceptions: GoogleTest and the e2e helpers use
# them.
function(tidewell_target_without_exceptions)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endforeach()
endfunction()
