# Dependencies of the cross-built Windows cores (cmake/mingw-w64.cmake). There are no MinGW
# packages of them in Debian, so the header-only ones come from the host's headers, and only
# those: a folder of links to the two header trees keeps glibc's headers off the include path.
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(tree fmt nlohmann)
  if(NOT EXISTS "${host_headers}/${tree}")
    file(CREATE_LINK "/usr/include/${tree}" "${host_headers}/${tree}" SYMBOLIC)
  endif()
endforeach()

add_library(tessovar_host_fmt INTERFACE)
target_include_directories(tessovar_host_fmt SYSTEM INTERFACE "${host_headers}")
target_compile_definitions(tessovar_host_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS tessovar_host_fmt)

add_library(tessovar_host_json INTERFACE)
target_include_directories(tessovar_host_json SYSTEM INTERFACE "${host_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS tessovar_host_json)

find_package(Threads REQUIRED)

# GCC 12 defines std::type_info::operator== inline in C++23 mode and again in MinGW's static
# libstdc++ (GCC bug 110572): the two are the same function, so either copy serves.
add_link_options(LINKER:--allow-multiple-definition)

if(TESSOVAR_BUILD_TESTS)
  # GoogleTest built from Debian's sources with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()

  # Tests run under Wine, through a wrapper that keeps a Wine prefix in the build folder.
  find_program(WINE_PROGRAM NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(WINE_PROGRAM NAMES wine64 wine)
  if(NOT WINE_PROGRAM)
    message(FATAL_ERROR "Wine (Debian's wine64) is needed to run the Windows tests")
  endif()
  set(WINE "${WINE_PROGRAM}")
  set(TESSOVAR_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
endif()
