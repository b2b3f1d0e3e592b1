# tidewell_source_date_epoch(<var> <source dir>): the time, in seconds since 1970, that every
# file of a release carries: SOURCE_DATE_EPOCH when the environment sets it, else the time
# of the last commit, else (a tree unpacked from a source archive, whose files all carry
# that time) the time of the top-level CMakeLists.txt. A build at another time gives the
# same bytes.
function(tidewell_source_date_epoch var source_dir)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  else()
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR epoch STREQUAL "")
      file(TIMESTAMP "${source_dir}/CMakeLists.txt" epoch "%s" UTC)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
  endif()
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()
