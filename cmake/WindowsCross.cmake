# Dependencies of the Windows cross build (cmake/mingw-w64.cmake), which runs inside the Windows
# build environment (tools/windows-env): MinGW-w64 GCC 14, Qt's host tools and Wine 10 are that
# system's; the machine's own /usr is seen there at /host/usr. There are no MinGW packages of the
# header-only libraries, so they come from the machine's headers, the same ones the Linux build
# uses, and only those: a folder of links to the two header trees keeps glibc's headers off the
# include path.
if(EXISTS /host/usr/include)
  set(TESSOVAR_HOST_USR /host/usr)
else()
  set(TESSOVAR_HOST_USR /usr)
endif()
set(host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${host_headers}")
foreach(tree fmt nlohmann)
  file(REMOVE "${host_headers}/${tree}")
  file(CREATE_LINK "${TESSOVAR_HOST_USR}/include/${tree}" "${host_headers}/${tree}" SYMBOLIC)
endforeach()

add_library(tessovar_host_fmt INTERFACE)
target_include_directories(tessovar_host_fmt SYSTEM INTERFACE "${host_headers}")
target_compile_definitions(tessovar_host_fmt INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS tessovar_host_fmt)

add_library(tessovar_host_json INTERFACE)
target_include_directories(tessovar_host_json SYSTEM INTERFACE "${host_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS tessovar_host_json)

find_package(Threads REQUIRED)

# MinGW's GCC (12 and 14 alike) defines std::type_info::operator== inline in C++23 mode and again
# in its static libstdc++ (GCC bug 110572): the two are the same function, so either copy serves.
add_link_options(LINKER:--allow-multiple-definition)

# Qt for Windows, static, from tools/windows-qt/build (./dev test-windows names its folder when
# it is made); without it the launcher's program and its screen tests are not built.
set(TESSOVAR_WINDOWS_QT "" CACHE PATH "Folder made by tools/windows-qt/build")
if(TESSOVAR_WINDOWS_QT)
  if(NOT EXISTS "${TESSOVAR_WINDOWS_QT}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "TESSOVAR_WINDOWS_QT must name the folder ./dev windows-qt prints")
  endif()
  # The toolchain file keeps package searches inside the roots it names; Qt's folder is one.
  list(APPEND CMAKE_FIND_ROOT_PATH "${TESSOVAR_WINDOWS_QT}")
  list(APPEND CMAKE_PREFIX_PATH "${TESSOVAR_WINDOWS_QT}")
  # The host tools (moc, rcc, qmlcachegen, qmltyperegistrar, qsb) of the same Qt version.
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  find_package(Qt6 6.8 REQUIRED COMPONENTS Core Gui Qml Quick Concurrent Test)
  set(TESSOVAR_BUILD_APP ON CACHE BOOL "" FORCE)
else()
  set(TESSOVAR_BUILD_APP OFF CACHE BOOL "" FORCE)
endif()

if(TESSOVAR_BUILD_TESTS)
  # GoogleTest built from Debian's sources with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${TESSOVAR_HOST_USR}/src/googletest" "${CMAKE_BINARY_DIR}/googletest"
    EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${target})
      add_library(GTest::${target} ALIAS ${target})
    endif()
  endforeach()

  # Tests run under Wine, through a wrapper that keeps a Wine prefix in the build folder and
  # enters the Windows build environment when started from outside it.
  find_program(WINE_PROGRAM NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(WINE_PROGRAM NAMES wine64 wine)
  if(NOT WINE_PROGRAM)
    message(FATAL_ERROR "Wine is needed to run the Windows tests")
  endif()
  set(WINE "${WINE_PROGRAM}")
  set(TESSOVAR_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
  set(TESSOVAR_WINDOWS_ENV "" CACHE PATH "Folder made by tools/windows-env/build")
  set(TESSOVAR_ENV_RUN "${PROJECT_SOURCE_DIR}/tools/windows-env/run")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
endif()
