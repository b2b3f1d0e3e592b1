# Install rules and the Debian package.
#
# `cmake --install` lays out the binary, the manual page and the documentation under the
# usual GNU directories; `cpack -G DEB` in the build directory turns the same layout into a
# Debian package, with the manual page gzipped as Debian wants it.

include(GNUInstallDirs)

# Directories the install creates are world-readable whatever the umask of the one who
# installs, as a package's directories must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS tidewell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/tidewell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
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
  "issues are never deleted. It is meant to be run by hand or from cron after each"
  "new issue arrives.")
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

# CPack stages the install before it packs it; this script finishes the staged tree the
# way Debian wants it: the manual page gzipped (a plain `cmake --install` keeps
# tidewell.1) and the license also present as the package's copyright file.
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
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/FinishStagedTree.cmake)

include(CPack)
