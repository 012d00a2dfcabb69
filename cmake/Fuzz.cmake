# Fuzz targets need clang's libFuzzer. Every library of the project is then compiled with the
# fuzzer's coverage hooks and with AddressSanitizer and UndefinedBehaviorSanitizer, so that a
# fault anywhere under a parser stops the run; only the targets link the fuzzer's driver.
option(TESSOVAR_BUILD_FUZZ "Build the fuzz targets (clang only; ./dev fuzz runs them)" OFF)
if(TESSOVAR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSOVAR_BUILD_FUZZ needs clang (libFuzzer); configure with CXX=clang++-19")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
  # libstdc++ 12's std::stable_sort calls std::get_temporary_buffer, which it marks deprecated
  # for C++23 itself; clang 19 reports that from inside the library header.
  add_compile_options(-Wno-deprecated-declarations)
endif()
