# tidewell_is_checkout(<var> <source dir>): whether the source folder is the top of a git
# checkout of its own (a source archive unpacked inside another checkout is not).
function(tidewell_is_checkout var source_dir)
  execute_process(COMMAND git -C "${source_dir}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  set(${var} FALSE PARENT_SCOPE)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source_dir}" source_dir)
    if(top STREQUAL source_dir)
      set(${var} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# tidewell_source_date_epoch(<var> <source dir>): the time, in seconds since 1970, that every
# file of a release carries: SOURCE_DATE_EPOCH when the environment sets it, else the time
# of the last commit, else (a tree unpacked from a source archive, whose files all carry
# that time) the time of the top-level CMakeLists.txt. A build at another time gives the
# same bytes.
function(tidewell_source_date_epoch var source_dir)
  tidewell_is_checkout(checkout "${source_dir}")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  elseif(checkout)
    execute_process(COMMAND git -C "${source_dir}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(TIMESTAMP "${source_dir}/CMakeLists.txt" epoch "%s" UTC)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
  endif()
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()
