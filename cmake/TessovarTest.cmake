# tessovar_add_gtest(NAME SOURCES... LIBS ... [TEST_FILTER pattern]): one GoogleTest program,
# each case (of those the GoogleTest filter pattern takes) registered with CTest.
function(tessovar_add_gtest name)
  cmake_parse_arguments(ARG "" "TEST_FILTER" "SOURCES;LIBS" ${ARGN})
  set(filter)
  if(ARG_TEST_FILTER)
    set(filter TEST_FILTER "${ARG_TEST_FILTER}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tessovar_warnings)
  # Parameter values make poor (and, for views and pointers, unstable) test names: use indexes.
  # Under Wine the first start of a fresh prefix alone takes several seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
    ${filter} PROPERTIES TIMEOUT 120)
endfunction()
