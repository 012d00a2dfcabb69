# Every dependency comes from the system (Debian packages); nothing is downloaded at build time.
# The native Windows build (the `windows` preset) takes the same libraries from vcpkg
# (vcpkg.json); Windows itself does the Unicode lowercasing there, so it needs no ICU.
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
if(WIN32)
  find_package(unofficial-sodium CONFIG REQUIRED)
  add_library(PkgConfig::SODIUM ALIAS unofficial-sodium::sodium)
else()
  find_package(PkgConfig REQUIRED)
  find_package(ICU REQUIRED COMPONENTS uc)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
find_package(Threads REQUIRED)

if(TESSOVAR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TESSOVAR_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick Concurrent Test)
endif()
