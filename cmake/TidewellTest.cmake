# tidewell_add_test(NAME sources... LIBS libs... [GMOCK]): a GoogleTest binary registered with
# CTest, built with the project's warning flags. GMOCK links GoogleTest's mocking library
# too, for a test that uses its matchers or mocks; the others do without it.
function(tidewell_add_test name)
  if(NOT TIDEWELL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "GMOCK" "" "LIBS")
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  tidewell_target_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(ARG_GMOCK)
    target_link_libraries(${name} PRIVATE GTest::gmock)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
