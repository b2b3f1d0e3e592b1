# tidewell_add_test(NAME sources... LIBS libs... [GMOCK]): a GoogleTest binary registered with
# CTest, built with the project's warning flags. GMOCK links GoogleTest's mocking library
# too, for a test that uses its matchers or mocks; the others do without it.
#
# Most of a test file's compile time goes to GoogleTest's and the standard library's
# headers and the templates they make, the same in every file; so a test program's files
# are compiled a few at a time, as one unit each (a unity build), and that work is done
# once per unit. Built so, the release build takes half the time on two processors. The files'
# own helpers sit in anonymous namespaces, so two files of one program must not give the
# same name to different things; TIDEWELL_UNITY_TESTS=OFF compiles each file alone. The
# product's own libraries are always compiled file by file.
option(TIDEWELL_UNITY_TESTS "Compile the files of each test program a few at a time, as one unit" ON)
set(TIDEWELL_UNITY_TESTS_BATCH_SIZE 10 CACHE STRING "Test files compiled as one unit")
function(tidewell_add_test name)
  if(NOT TIDEWELL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "GMOCK" "" "LIBS")
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  tidewell_target_warnings(${name})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TIDEWELL_UNITY_TESTS}
    UNITY_BUILD_BATCH_SIZE ${TIDEWELL_UNITY_TESTS_BATCH_SIZE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(ARG_GMOCK)
    target_link_libraries(${name} PRIVATE GTest::gmock)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
