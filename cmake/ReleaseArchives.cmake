# Makes the release's archives that CPack does not make, in a fresh output folder: the
# source archive of the last commit (in a git checkout) and one zip archive for each
# cross-built program.
# The `archives` target runs it (cmake/Release.cmake); CPack adds the Debian and the RPM
# package to the same folder afterwards.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DSTAGE_DIR=... -DVERSION=... -DMANUAL=...
#         -DDESCRIPTION=... -DPRIMARY_SITE=... -P cmake/ReleaseArchives.cmake
#
# Every archive has the same bytes whoever makes it, wherever and whenever: the members are
# sorted, their times are the release's time (SOURCE_DATE_EPOCH), their modes fixed, and
# no owner, build path or build time is stored.
cmake_minimum_required(VERSION 3.25)

foreach(input SOURCE_DIR OUTPUT_DIR STAGE_DIR VERSION MANUAL DESCRIPTION PRIMARY_SITE)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "ReleaseArchives.cmake needs -D${input}=...")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/SourceDateEpoch.cmake)
tidewell_source_date_epoch(epoch "${SOURCE_DIR}")
# The tools that honour it use it too: strip writes it into a Windows executable's header.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
# zip stores local times; in UTC they are the same for everyone.
set(ENV{TZ} UTC0)
set(ENV{LC_ALL} C)

find_program(GIT git)
find_program(GZIP gzip REQUIRED)
find_program(ZIP zip REQUIRED)
find_program(GROFF groff REQUIRED)
find_program(TOUCH touch REQUIRED)
find_program(PERL perl REQUIRED)

file(REMOVE_RECURSE "${OUTPUT_DIR}" "${STAGE_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}" "${STAGE_DIR}")

# The manual page as plain text: no overstriking, no escape sequences.
set(manual_text "${STAGE_DIR}/tidewell.txt")
execute_process(COMMAND "${GROFF}" -man -Tascii -P-c -P-b -P-o -P-u "${MANUAL}"
  OUTPUT_FILE "${manual_text}" COMMAND_ERROR_IS_FATAL ANY)

# tidewell_source_archive(): tidewell-VERSION.tar.gz, the tree of the last commit under
# tidewell-VERSION/, as `git archive` gives it (owner root, times of the commit).
function(tidewell_source_archive)
  set(name tidewell-${VERSION})
  tidewell_is_checkout(checkout "${SOURCE_DIR}")
  if(NOT checkout)
    message(STATUS "Not a git checkout: no ${name}.tar.gz (it is made from the last commit)")
    return()
  endif()
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT changes STREQUAL "")
    message(WARNING "The working tree has changes that are not committed; ${name}.tar.gz "
      "holds the last commit without them.")
  endif()
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --exact-match HEAD
    OUTPUT_VARIABLE tag OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT tag STREQUAL "v${VERSION}")
    message(STATUS "The last commit is not tagged v${VERSION}; tag it to mark the release.")
  endif()
  # The modes are the commit's (0644, or 0755 for programs), whatever the git settings.
  execute_process(
    COMMAND "${GIT}" -C "${SOURCE_DIR}" -c tar.umask=0022 archive --format=tar
            "--prefix=${name}/" HEAD
    COMMAND "${GZIP}" -9 -n
    OUTPUT_FILE "${OUTPUT_DIR}/${name}.tar.gz" COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "Made ${name}.tar.gz")
endfunction()

# tidewell_zip(stage name member...): OUTPUT_DIR/name.zip of the members staged in
# `stage`, in name order, each with the same mode and the release's time, so that the same
# commit gives the same bytes.
function(tidewell_zip stage name)
  set(members ${ARGN})
  list(SORT members)
  foreach(member IN LISTS members)
    file(CHMOD "${stage}/${member}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND "${TOUCH}" -d @${epoch} "${stage}/${member}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # -X: no owner and no extra times; -D: no folder entries.
  execute_process(COMMAND "${ZIP}" -q -X -D -9 "${OUTPUT_DIR}/${name}.zip" ${members}
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "Made ${name}.zip")
endfunction()

# tidewell_binary_archive(<system> PRESET <preset> TARGET <target> PROGRAM <file> [STRIP]
#                         [CRLF] FILES <file>=<name>...)
# tidewell-VERSION-<system>.zip: builds <target> with the configure and build preset
# <preset> (binary folder build/<preset>), and holds its <file> (stripped with the strip
# tool of that build when STRIP is given) and the given text files under their new names,
# with CR LF line ends when CRLF is given. A text file is named from the source folder, or
# is MANUAL for the manual page as text. The members are at the top of the archive, so
# that short 8.3 names stay valid names.
function(tidewell_binary_archive system)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STRIP;CRLF" "PRESET;TARGET;PROGRAM" "FILES")
  set(name tidewell-${VERSION}-${system})
  set(build_dir "${SOURCE_DIR}/build/${arg_PRESET}")
  set(stage "${STAGE_DIR}/${name}")
  file(MAKE_DIRECTORY "${stage}")

  execute_process(COMMAND "${CMAKE_COMMAND}" --preset ${arg_PRESET}
    WORKING_DIRECTORY "${SOURCE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset ${arg_PRESET} --target ${arg_TARGET}
    WORKING_DIRECTORY "${SOURCE_DIR}" COMMAND_ERROR_IS_FATAL ANY)

  set(program "${build_dir}/${arg_PROGRAM}")
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "Building ${arg_TARGET} with preset ${arg_PRESET} made no ${program}")
  endif()
  if(arg_STRIP)
    file(STRINGS "${build_dir}/CMakeCache.txt" strip REGEX "^CMAKE_STRIP:[A-Z]+=")
    string(REGEX REPLACE "^[^=]*=" "" strip "${strip}")
    if(strip STREQUAL "")
      message(FATAL_ERROR "The ${arg_PRESET} build names no strip tool (CMAKE_STRIP)")
    endif()
    execute_process(COMMAND "${strip}" --strip-all -o "${stage}/${arg_PROGRAM}" "${program}"
      COMMAND_ERROR_IS_FATAL ANY)
  else()
    file(COPY_FILE "${program}" "${stage}/${arg_PROGRAM}")
  endif()
  file(CHMOD "${stage}/${arg_PROGRAM}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(members ${arg_PROGRAM})

  foreach(entry IN LISTS arg_FILES)
    if(NOT entry MATCHES "^([^=]+)=([^=]+)$")
      message(FATAL_ERROR "FILES entry '${entry}' is not <file>=<name>")
    endif()
    set(from "${SOURCE_DIR}/${CMAKE_MATCH_1}")
    set(member "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "MANUAL")
      set(from "${manual_text}")
    endif()
    if(arg_CRLF)
      file(READ "${from}" text)
      string(REPLACE "\r\n" "\n" text "${text}")
      string(REPLACE "\n" "\r\n" text "${text}")
      file(WRITE "${stage}/${member}" "${text}")
    else()
      file(COPY_FILE "${from}" "${stage}/${member}")
    endif()
    list(APPEND members "${member}")
  endforeach()

  tidewell_zip("${stage}" ${name} ${members})
endfunction()

# tidewell_dos_archive(): tidewell-VERSION-dos.zip, laid out as DOS package managers
# expect: APPINFO/TIDEWELL.LSM (the package's description in the Linux Software Map
# format), BIN/TIDEWELL.EXE (built with the dos preset), and DOC/TIDEWELL/ with README.TXT,
# LICENSE.TXT and the manual page as text, TIDEWELL.TXT; every text file in CR LF, in
# ASCII and at most 80 columns wide, as a DOS screen and editor show them: README.TXT is
# README.md made plain text by scripts/dos-text.pl, and the LSM's description is folded
# onto continuation lines where it is too wide.
function(tidewell_dos_archive)
  set(name tidewell-${VERSION}-dos)
  set(stage "${STAGE_DIR}/${name}")
  file(MAKE_DIRECTORY "${stage}/APPINFO" "${stage}/BIN" "${stage}/DOC/TIDEWELL")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset dos
    WORKING_DIRECTORY "${SOURCE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build --preset dos --target tidewell_dos_exe
    WORKING_DIRECTORY "${SOURCE_DIR}" COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE "${SOURCE_DIR}/build/dos/TIDEWELL.EXE" "${stage}/BIN/TIDEWELL.EXE")

  # The licence's name is the first line of LICENSE; the description is the project's.
  file(STRINGS "${SOURCE_DIR}/LICENSE" licence LIMIT_COUNT 1)
  string(TIMESTAMP entered "%Y-%m-%d" UTC)
  # The description in lines of at most 80 columns, each after the 16 of the field name.
  string(REGEX MATCHALL "[^ ]+" words "${DESCRIPTION}")
  set(description "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(NOT line STREQUAL "" AND length GREATER 64)
      string(APPEND description "${line}\n                ")
      set(line "${word}")
    elseif(line STREQUAL "")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND description "${line}")
  string(JOIN "\n" lsm
    "Begin3"
    "Title:          Tidewell"
    "Version:        ${VERSION}"
    "Entered-date:   ${entered}"
    "Description:    ${description}"
    "Keywords:       nodelist, node list, prune, issues"
    "Author:         the Tidewell developers"
    "Maintained-by:  the Tidewell developers"
    "Primary-site:   ${PRIMARY_SITE}"
    "Platforms:      DOS"
    "Copying-policy: ${licence}"
    "End"
    "")
  file(WRITE "${stage}/APPINFO/TIDEWELL.LSM.txt" "${lsm}")
  execute_process(COMMAND "${PERL}" "${SOURCE_DIR}/scripts/dos-text.pl" "${SOURCE_DIR}/README.md"
    OUTPUT_FILE "${stage}/DOC/TIDEWELL/README.md.txt" COMMAND_ERROR_IS_FATAL ANY)

  set(members BIN/TIDEWELL.EXE)
  foreach(entry "${stage}/APPINFO/TIDEWELL.LSM.txt=APPINFO/TIDEWELL.LSM"
      "${stage}/DOC/TIDEWELL/README.md.txt=DOC/TIDEWELL/README.TXT"
      "${SOURCE_DIR}/LICENSE=DOC/TIDEWELL/LICENSE.TXT" "${manual_text}=DOC/TIDEWELL/TIDEWELL.TXT")
    string(REGEX MATCH "^(.*)=([^=]+)$" matched "${entry}")
    file(READ "${CMAKE_MATCH_1}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${stage}/${CMAKE_MATCH_2}" "${text}")
    list(APPEND members "${CMAKE_MATCH_2}")
  endforeach()
  file(REMOVE "${stage}/APPINFO/TIDEWELL.LSM.txt" "${stage}/DOC/TIDEWELL/README.md.txt")

  tidewell_zip("${stage}" ${name} ${members})
endfunction()

# The release's archives; each line is one archive.
tidewell_source_archive()
# The text files are in CR LF, the line ends that every editor on those systems shows, and
# each archive holds the manual page as text beside the program, where its usage text
# points.
tidewell_binary_archive(win64 PRESET windows TARGET tidewell PROGRAM tidewell.exe STRIP CRLF
  FILES README.md=README.md LICENSE=LICENSE MANUAL=tidewell.txt)
tidewell_dos_archive()

# CPack writes it again with each package it adds.
include(${CMAKE_CURRENT_LIST_DIR}/Checksums.cmake)
tidewell_write_checksums("${OUTPUT_DIR}")
