# tidewell_write_checksums(<folder> [<file>...]): writes <folder>/SHA256SUMS, one line for
# each other file in the folder and for each given file that is about to be copied there,
# sorted by name, in the form that `sha256sum -c` reads.
function(tidewell_write_checksums folder)
  file(GLOB files LIST_DIRECTORIES false "${folder}/*")
  list(APPEND files ${ARGN})
  set(names "")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(NOT name STREQUAL "SHA256SUMS" AND NOT DEFINED path_of_${name})
      list(APPEND names "${name}")
    endif()
    # A file about to be copied comes after the folder's older copy of it, and wins.
    set(path_of_${name} "${file}")
  endforeach()
  list(SORT names)
  set(lines "")
  foreach(name IN LISTS names)
    file(SHA256 "${path_of_${name}}" sum)
    string(APPEND lines "${sum}  ${name}\n")
  endforeach()
  file(WRITE "${folder}/SHA256SUMS" "${lines}")
endfunction()
