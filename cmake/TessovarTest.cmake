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

# tessovar_qt_test_environment(TESTS name... [SCALE factor] [ENVIRONMENT entries...]): how a Qt
# test program's windows are drawn. On Linux offscreen, with Qt Quick's software renderer. On
# Windows (under Wine, on the Xvfb ./dev test-windows starts) as real windows, drawn the way Qt
# draws them on Windows by default: Direct3D 11, which Wine 10 runs. Wine hands a Windows program
# the variables named QT_... only when they are written WINEQT_... Qt Test there writes to the
# debugger's channel unless told to write to its standard output and error, which CTest reads.
function(tessovar_qt_test_environment)
  cmake_parse_arguments(ARG "" "SCALE" "TESTS;ENVIRONMENT" ${ARGN})
  if(WIN32)
    set(qt WINEQT_)
    set(environment WINEQT_FORCE_STDERR_LOGGING=1 ${ARG_ENVIRONMENT})
  else()
    set(qt QT_)
    set(environment QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
      ASAN_OPTIONS=detect_leaks=0 ${ARG_ENVIRONMENT})
  endif()
  if(ARG_SCALE)
    list(APPEND environment "${qt}SCALE_FACTOR=${ARG_SCALE}")
  endif()
  set_tests_properties(${ARG_TESTS} PROPERTIES ENVIRONMENT "${environment}")
endfunction()
