# The `archives` target: the release's archives that CPack does not make (the source
# archive and the zip archives of the cross-built programs, cmake/ReleaseArchives.cmake),
# made afresh in the output folder that the packages go to. It is not part of `all`: it
# cross-builds with other presets and needs their compilers. The `release` workflow preset
# builds it before it runs the tests and CPack.
# Where the release is published, for the Primary-site line of the MS-DOS package's LSM
# entry; a release made for publication names its site here.
set(TIDEWELL_PRIMARY_SITE "the release page of the Tidewell project" CACHE STRING
    "Where the release is published (the LSM entry's Primary-site)")
add_custom_target(archives
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT_DIR=${TIDEWELL_PACKAGE_DIR}
          -DSTAGE_DIR=${PROJECT_BINARY_DIR}/archive-stage
          -DVERSION=${PROJECT_VERSION}
          "-DDESCRIPTION=${PROJECT_DESCRIPTION}"
          "-DPRIMARY_SITE=${TIDEWELL_PRIMARY_SITE}"
          -DMANUAL=${PROJECT_BINARY_DIR}/man/tidewell.1
          -P ${PROJECT_SOURCE_DIR}/cmake/ReleaseArchives.cmake
  USES_TERMINAL
  VERBATIM)
