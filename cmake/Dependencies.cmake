# Every dependency comes from the system (Debian packages); nothing is downloaded at build time.
# The Windows build is cross-built (cmake/WindowsCross.cmake and WindowsDeps.cmake).
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(Threads REQUIRED)

if(TESSOVAR_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TESSOVAR_BUILD_APP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick Concurrent Test)
endif()
