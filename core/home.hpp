#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "update/product.hpp"

namespace tessovar::core {

using update::kLauncherFileName;

// Where the launcher would install itself, and from which file.
struct InstallOffer {
    std::filesystem::path dir;
    std::filesystem::path target;
    std::filesystem::path source;

    bool operator==(const InstallOffer&) const = default;
};

// The data folder to use, and whether to offer installing the launcher.
struct Home {
    std::filesystem::path root;
    std::optional<InstallOffer> offer;

    bool operator==(const Home&) const = default;
};

// Decides the data folder from the running file's path (empty when unknown) and the text
// given after "--root", if any.
Home resolve_home(const std::filesystem::path& own_file, const std::optional<std::string>& root);

// The text by which two folders are compared: canonical where possible, "\" as separator,
// no trailing separator, lowercase.
std::string folder_key(const std::filesystem::path& path);

}  // namespace tessovar::core
