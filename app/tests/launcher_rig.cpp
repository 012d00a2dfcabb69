/*
 * Builds a launcher's world in a temp folder for tests, plus a signed static update site.
 * LauncherRig lays out a data folder (settings file, installed versions, worlds) and an APPDATA
 * override, then builds a Launcher model and waits until its background library read ends.
 * SiteFolder stores files under their SHA-256 and publishes a signed manifest beside them. Call
 * trust() and the add and write helpers before make(): surroundings() copies keys_text_ and
 * ca_file_ when it is called, and the model reads the library as it is built. Every exit callback
 * shares the exits_ counter with the rig.
 */
#include "app/tests/launcher_rig.hpp"

#include <QTest>

#include <fstream>

#include <fmt/format.h>

#include "core/settings.hpp"
#include "library/install.hpp"
#include "library/store.hpp"
#include "library/tests/fixture.hpp"
#include "update/keys.hpp"
#include "update/product.hpp"

namespace tessovar::app::testing {

namespace fs = std::filesystem;
using tessovar::testing::write_text;

// The APPDATA override lasts as long as the rig; exe() is given a file so the path passed in
// surroundings names an existing file.
LauncherRig::LauncherRig() : appdata_("APPDATA", (dir_ / "appdata").string()) {
    write_text(exe(), "the running launcher\n");
}

void LauncherRig::trust(const std::vector<const update::testing::SigningKey*>& signers,
                        std::optional<fs::path> ca_file) {
    // Each call replaces the whole trusted set: a comment line, then one hex-encoded public key
    // per line, so two signers give three lines.
    keys_text_ = "# keys of this test\n";
    for (const auto* signer : signers) {
        update::PublicKey key = signer->key();
        keys_text_ += update::to_hex(key.data(), key.size()) + "\n";
    }
    // An empty optional leaves no CA file set for updates.
    ca_file_ = std::move(ca_file);
}

void LauncherRig::write_settings(std::optional<std::string> feed,
                                 std::optional<std::string> server) {
    // Only the keys given are written: feed alone gives {"feed": "..."}, and neither gives {}.
    std::vector<std::string> keys;
    if (feed) {
        keys.push_back(fmt::format("\"feed\": \"{}\"", *feed));
    }
    if (server) {
        keys.push_back(fmt::format("\"server\": \"{}\"", *server));
    }
    // Doubled braces are fmt's escape for the literal braces around the joined keys.
    write_text(root() / core::kSettingsFileName, fmt::format("{{{}}}\n", fmt::join(keys, ", ")));
}

void LauncherRig::add_version(const std::string& id, const fs::path& marker,
                              const std::function<void(library::Version&)>& adjust) {
    // All four library folders are made up front; create_directories leaves existing ones alone,
    // so repeated calls are harmless.
    fs::create_directories(root() / "staging");
    fs::create_directories(root() / "objects");
    fs::create_directories(root() / "versions");
    fs::create_directories(root() / "runtime");
    // The game is one object named run.sh whose script records its start in `marker`; it is the
    // version's only file and its run entry.
    library::FileRef script =
        library::testing::put_object(root(), "run.sh", library::testing::game_script(marker));
    library::Version version = library::testing::make_version(id, {script}, "run.sh");
    // An empty `adjust` leaves the record as make_version built it.
    if (adjust) {
        adjust(version);
    }
    // A failed install throws, so the test stops at setup instead of failing later on a missing
    // version.
    if (!library::install_version(root(), version)) {
        throw std::runtime_error("cannot install " + id);
    }
}

void LauncherRig::add_world(const std::string& name) {
    // A world is a folder under saves() holding a world.dat.
    write_text(saves() / name / "world.dat", "world\n");
}

launcher::Surroundings LauncherRig::surroundings() const {
    // The clock is the real one. The exit lambda holds its own copy of the shared counter, so it
    // only increments it, never ends the process, and the count stays reachable through exits().
    return {
        .release_keys = keys_text_,
        .exe_path = exe(),
        .ca_file = ca_file_,
        .now = [] { return std::chrono::system_clock::now(); },
        .exit = [exits = exits_] { ++*exits; },
    };
}

std::unique_ptr<launcher::Launcher> LauncherRig::make(std::optional<core::InstallOffer> offer,
                                                      bool just_installed) {
    // Uses the surroundings as they stand now, so trust() must come first.
    return make_with(surroundings(), std::move(offer), just_installed);
}

std::unique_ptr<launcher::Launcher> LauncherRig::make_with(launcher::Surroundings surroundings,
                                                           std::optional<core::InstallOffer> offer,
                                                           bool just_installed) {
    // QTest::qWaitFor runs the event loop while polling the condition for up to 10000 ms and
    // returns false on timeout, which becomes an exception.
    auto model = std::make_unique<launcher::Launcher>(core::Home{root(), std::move(offer)},
                                                      just_installed, std::move(surroundings));
    // The library is read in the background: tests start from what it holds.
    if (!QTest::qWaitFor([&] { return !model->reading_library(); }, 10000)) {
        throw std::runtime_error("the library was not read within 10 s");
    }
    return model;
}

update::Manifest manifest_for(const std::string& version,
                              const std::vector<library::FileRef>& files) {
    // Every manifest is on the stable channel for this product, titled with the version appended.
    update::Manifest m{.app = std::string(update::kProductWord),
                       .channel = library::Channel::Stable,
                       .version = version,
                       .published = "2026-12-13",
                       .title = "Ночь " + version};
    // files.front() needs a non-empty list: the first file's path becomes the run entry for this
    // platform.
    m.platforms[std::string(update::kPlatformKey)] =
        update::Platform{.run = files.front().path, .files = files};
    return m;
}

SiteFolder::SiteFolder(fs::path folder) : folder_(std::move(folder)) {}

// Content-addressed: the bytes are stored under <product>/files/<sha256>, and the returned entry
// carries the path, the size and that hash.
library::FileRef SiteFolder::add_file(const std::string& path, const std::string& content) {
    library::ContentHasher hasher;
    hasher.update(content.data(), content.size());
    library::FileRef entry{path, content.size(), hasher.finish().sha256};
    write_text(folder_ / update::kProductWord / "files" / entry.sha256, content);
    return entry;
}

void SiteFolder::publish(const update::Manifest& manifest) {
    // The signature covers exactly the text written to manifest.json, so both must come from this
    // one string.
    std::string text = update::manifest_json(manifest);
    fs::path channel = folder_ / update::kProductWord / "stable";
    write_text(channel / "manifest.json", text);
    write_text(channel / "manifest.json.sig", signer_.sign(text) + "\n");
}

}  // namespace tessovar::app::testing
