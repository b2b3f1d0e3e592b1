# Install rules, the Debian and the RPM package.
#
# `cmake --install` lays out the binary, the manual page and the documentation under the
# usual GNU directories; `cpack` in the build directory turns the same layout into a Debian
# and an RPM package, with the manual page gzipped as both want it. The packages go to the
# release's output folder, `packages/` in the build directory, beside the archives that the
# `archives` target makes (cmake/Release.cmake), and CPack writes SHA256SUMS over all of
# them after each package.

include(GNUInstallDirs)

# Directories the install creates are world-readable whatever the umask of the one who
# installs, as a package's directories must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS tidewell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/tidewell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The systemd units, under the prefix's lib/systemd/system: a template service that prunes
# the directory its instance names and a timer that starts it weekly. The service names the
# installed binary by its whole path, and the prefix is known only when installing
# (`cmake --install --prefix`, or CPack's own install for each package), so the service is
# written then, from systemd/tidewell@.service.in. Nothing enables or starts them.
set(TIDEWELL_SYSTEMD_UNIT_DIR lib/systemd/system)
install(CODE "set(tidewell_bindir [[${CMAKE_INSTALL_BINDIR}]])
set(tidewell_source_dir [[${PROJECT_SOURCE_DIR}]])
set(tidewell_unit_build_dir [[${PROJECT_BINARY_DIR}/systemd]])
set(tidewell_unit_dir [[${TIDEWELL_SYSTEMD_UNIT_DIR}]])")
install(CODE [[
cmake_path(ABSOLUTE_PATH tidewell_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           OUTPUT_VARIABLE binary)
cmake_path(APPEND binary tidewell)
# A path with a blank, a quote, a backslash or a % is quoted and escaped as a unit file
# reads it; a plain one is written as it is.
if(binary MATCHES "[ \t\"'\\\\%]")
  string(REPLACE "\\" "\\\\" binary "${binary}")
  string(REPLACE "\"" "\\\"" binary "${binary}")
  string(REPLACE "%" "%%" binary "${binary}")
  set(binary "\"${binary}\"")
endif()
set(TIDEWELL_UNIT_BINARY "${binary}")
configure_file("${tidewell_source_dir}/systemd/tidewell@.service.in"
               "${tidewell_unit_build_dir}/tidewell@.service" @ONLY)
file(INSTALL "${tidewell_unit_build_dir}/tidewell@.service"
             "${tidewell_source_dir}/systemd/tidewell@.timer"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${tidewell_unit_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])

set(TIDEWELL_PACKAGE_DIR ${PROJECT_BINARY_DIR}/packages)

set(CPACK_GENERATOR DEB RPM)
set(CPACK_OUTPUT_FILE_PREFIX ${TIDEWELL_PACKAGE_DIR})
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VENDOR "the Tidewell developers")
set(CPACK_PACKAGE_CONTACT "Tidewell developers <tidewell@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, one control-file line per line of text.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tidewell keeps a directory of numbered node-list issues tidy. Run in the"
  "directory that holds them, or given a base name with a directory part, it finds"
  "the files named after the base name (by default NODELIST) whose three-character"
  "suffix reads as a positive number, keeps the issue or issues with the newest"
  "last-write date, deletes the older ones and reports each kept file. Read-only"
  "issues are never deleted. It is meant to be run by hand, from cron or from the"
  "systemd timer it ships, after each new issue arrives.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME tidewell)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies (the C and C++ libraries) are computed by dpkg-shlibdeps from
# the binary itself, so they follow the toolchain the package was built with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_RPM_PACKAGE_NAME tidewell)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/File")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# Directories get fixed modes, whatever the umask of the one who builds; the manual's
# directories belong to the system, not to the package, and so do systemd's.
set(CPACK_RPM_DEFAULT_DIR_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1
    /usr/lib/systemd /usr/lib/systemd/system)
# The same bytes from every build: the build time and the file times are the release's
# time (SOURCE_DATE_EPOCH), the build host a fixed name, and no build-id links or debug
# package are added. rpmbuild's own stripping and compressing is left out: CPack has done
# both already, so the RPM holds the very files of the Debian package.
string(JOIN "\n" CPACK_RPM_SPEC_MORE_DEFINE
  "%define use_source_date_epoch_as_buildtime 1"
  "%define clamp_mtime_to_source_date_epoch 1"
  "%define _buildhost reproducible"
  "%define packager ${CPACK_PACKAGE_CONTACT}"
  "%define _build_id_links none"
  "%define debug_package %{nil}"
  "%define __os_install_post %{nil}")

# CPack stages the install before it packs it; this script finishes the staged tree the
# way the packages want it: the manual page gzipped (a plain `cmake --install` keeps
# tidewell.1) and, for Debian, the license also present as the package's copyright file.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/FinishStagedTree.cmake @ONLY CONTENT [=[
# Written by cmake/Packaging.cmake; CPack runs it on its staging tree before packing.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Maximum compression and no stored name or time, so the same page gives the same bytes.
set(page "${root}/@CMAKE_INSTALL_MANDIR@/man1/tidewell.1")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "The manual page was not staged at ${page}")
endif()
execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${page} failed: ${status}")
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  file(COPY_FILE "${root}/@CMAKE_INSTALL_DOCDIR@/LICENSE" "${root}/@CMAKE_INSTALL_DOCDIR@/copyright")
endif()

# Modes and times that do not depend on who packs, or when: the directories that CPack
# makes itself follow the umask, and rpmbuild keeps a file's time when it is older than
# the release's time.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}"
                        -exec touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" {} +
  COMMAND_ERROR_IS_FATAL ANY)
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/FinishStagedTree.cmake)

# CPack reads this for each package it makes: every time in the package is the release's
# time, whenever the package is made.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY CONTENT [=[
# Written by cmake/Packaging.cmake; CPack reads it before it makes each package.
include("@PROJECT_SOURCE_DIR@/cmake/SourceDateEpoch.cmake")
tidewell_source_date_epoch(epoch "@PROJECT_SOURCE_DIR@")
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
]=])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

# CPack runs this after it has made each package, while the package is still in its
# staging folder (CPACK_PACKAGE_FILES), just before it copies it to the output folder.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/FinishPackage.cmake @ONLY CONTENT [=[
# Written by cmake/Packaging.cmake; CPack runs it after it has made each package.

# CPack gives the members of a Debian package's outer (ar) archive the modes that the umask
# leaves; GNU ar's deterministic mode writes them again with fixed modes, owners and times.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(members debian-binary control.tar.gz data.tar.gz)
    set(work "${CPACK_TOPLEVEL_DIRECTORY}/ar-members")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    execute_process(COMMAND ar x "${package}" ${members} WORKING_DIRECTORY "${work}"
      COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    execute_process(COMMAND ar rcD "${package}" ${members} WORKING_DIRECTORY "${work}"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

# SHA256SUMS lists every file in the output folder with its SHA-256, in the form that
# `sha256sum -c` reads.
include("@PROJECT_SOURCE_DIR@/cmake/Checksums.cmake")
tidewell_write_checksums("@TIDEWELL_PACKAGE_DIR@" ${CPACK_PACKAGE_FILES})
]=])
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/FinishPackage.cmake)

include(CPack)
