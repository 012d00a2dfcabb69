# libcurl (Schannel) and libsodium for the Windows cross build: static MinGW-w64 builds made from
# Debian's source packages by tools/windows-deps/build, whose folder `./dev windows-deps` prints
# and `./dev test-windows` passes in. Gives the targets the other builds link to:
# CURL::libcurl and PkgConfig::SODIUM.
set(TESSOVAR_WINDOWS_DEPS "" CACHE PATH "Folder made by tools/windows-deps/build")
if(NOT EXISTS "${TESSOVAR_WINDOWS_DEPS}/versions.txt")
  message(FATAL_ERROR "TESSOVAR_WINDOWS_DEPS must name the folder ./dev windows-deps prints")
endif()

# curl's own package: its target carries CURL_STATICLIB and the Windows libraries it calls.
# The toolchain file keeps searches inside MinGW's root, so the folder is given outright.
find_package(CURL CONFIG REQUIRED PATHS "${TESSOVAR_WINDOWS_DEPS}/lib/cmake/CURL"
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

add_library(PkgConfig::SODIUM STATIC IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES
  IMPORTED_LOCATION "${TESSOVAR_WINDOWS_DEPS}/lib/libsodium.a"
  INTERFACE_INCLUDE_DIRECTORIES "${TESSOVAR_WINDOWS_DEPS}/include"
  # sodium.h's word for a static library (it would declare DLL imports for MSVC).
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  # Its random bytes come from RtlGenRandom, in advapi32.
  INTERFACE_LINK_LIBRARIES advapi32)
