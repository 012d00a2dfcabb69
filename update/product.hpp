#pragma once

#include <string_view>

// Who this launcher is, as update servers and manifests name it.
namespace tessovar::update {

// The product word: the folder of this launcher's files on an update server.
inline constexpr std::string_view kProductWord = "tessovar";

// The launcher's own version: the project's version, given by the build.
inline constexpr std::string_view kLauncherVersion = TESSOVAR_LAUNCHER_VERSION;

// The launcher's own file name, in its install folder and in update manifests.
#if defined(_WIN32)
inline constexpr const char* kLauncherFileName = "tessovar-launcher.exe";
#else
inline constexpr const char* kLauncherFileName = "tessovar-launcher";
#endif

// The platform whose builds this launcher takes from a manifest: operating system and CPU.
#if defined(_WIN32)
inline constexpr std::string_view kPlatformKey = "windows-x86_64";
#else
inline constexpr std::string_view kPlatformKey = "linux-x86_64";
#endif

}  // namespace tessovar::update
