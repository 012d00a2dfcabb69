#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/launcher/launcher.hpp"
#include "core/home.hpp"
#include "library/records.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/manifest.hpp"
#include "update/product.hpp"
#include "update/tests/test_site.hpp"

namespace tessovar::app::testing {

// A launcher's world in a temp folder: its data folder, the game's saves under APPDATA, its
// own file, and surroundings that trust the given signers and never end the test process.
class LauncherRig {
public:
    LauncherRig();

    std::filesystem::path root() const { return dir_ / "library"; }
    std::filesystem::path saves() const { return dir_ / "appdata" / "Tessovar" / "saves"; }
    std::filesystem::path exe() const { return dir_ / "bin" / update::kLauncherFileName; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // Trust these signers' keys and this CA for updates.
    void trust(const std::vector<const update::testing::SigningKey*>& signers,
               std::optional<std::filesystem::path> ca_file);
    // launcher.cfg with these keys (absent ones left out).
    void write_settings(std::optional<std::string> feed, std::optional<std::string> server);
    // A version in the library whose game is a script that records its start in `marker`;
    // `adjust` may change the record (its title, its notes) before it is installed.
    void add_version(const std::string& id, const std::filesystem::path& marker,
                     const std::function<void(library::Version&)>& adjust = {});
    // A world in the saves folder.
    void add_world(const std::string& name);

    // What the launcher is handed: the trusted keys, its own file, the clock, an exit that
    // only counts.
    launcher::Surroundings surroundings() const;
    // A launcher over this world, as the program would make it.
    std::unique_ptr<launcher::Launcher> make(std::optional<core::InstallOffer> offer = std::nullopt,
                                             bool just_installed = false);
    // The same with surroundings of the test's own (from surroundings(), changed).
    std::unique_ptr<launcher::Launcher> make_with(launcher::Surroundings surroundings,
                                                  std::optional<core::InstallOffer> offer,
                                                  bool just_installed);
    // How many times the launcher asked to end the process.
    int exits() const { return *exits_; }

private:
    tessovar::testing::TempDir dir_;
    tessovar::testing::ScopedEnv appdata_;
    std::string keys_text_;
    std::optional<std::filesystem::path> ca_file_;
    std::shared_ptr<int> exits_ = std::make_shared<int>(0);
};

// A manifest for `version` over `files` (the first one runs), for any site.
update::Manifest manifest_for(const std::string& version,
                              const std::vector<library::FileRef>& files);

// A static update site in a folder, as a maker publishes it, for nginx to serve.
class SiteFolder {
public:
    explicit SiteFolder(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    const update::testing::SigningKey& signer() const { return signer_; }
    library::FileRef add_file(const std::string& path, const std::string& content);
    void publish(const update::Manifest& manifest);

private:
    std::filesystem::path folder_;
    update::testing::SigningKey signer_;
};

}  // namespace tessovar::app::testing
