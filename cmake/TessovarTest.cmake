# tessovar_add_gtest(NAME SOURCES... LIBS ...): one GoogleTest program, each case registered with CTest.
function(tessovar_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main tessovar_warnings)
  # Parameter values make poor (and, for views and pointers, unstable) test names: use indexes.
  # Under Wine the first start of a fresh prefix alone takes several seconds.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 120)
endfunction()
