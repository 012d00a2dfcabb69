#include "core/install.hpp"

#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/replace_file.hpp"
#include "platform/shortcuts.hpp"

namespace tessovar::core {

namespace fs = std::filesystem;
using platform::error_text;

std::expected<fs::path, CoreError> install_launcher(const InstallOffer& offer) {
    using Kind = CoreError::Kind;
    std::error_code error;
    fs::create_directories(offer.dir, error);
    if (error) {
        return std::unexpected(CoreError::at(Kind::InstallFolder, offer.dir, error_text(error)));
    }
    fs::path part = offer.target;
    part += ".part";
    // Flushed and executable before the rename: the installed file is never seen half-written,
    // and it must start.
    auto placed = platform::replace_file_with_copy(offer.target, offer.source, part, true);
    if (!placed && placed.error().path == part) {
        return std::unexpected(
            CoreError::at(Kind::InstallCopy, part, error_text(placed.error().code)));
    }
    if (!placed) {
        return std::unexpected(
            CoreError::at(Kind::InstallPlace, offer.dir, error_text(placed.error().code)));
    }
    platform::ShortcutTarget shortcut{"TESSOVAR", offer.target, offer.dir, launcher_icon_png()};
    if (auto created = platform::create_shortcuts(shortcut); !created) {
        if (created.error().kind == platform::ShortcutError::Kind::CannotStart) {
            return std::unexpected(CoreError::at(Kind::ShortcutsNotRun, {}, created.error().text));
        }
        return std::unexpected(CoreError::at(Kind::ShortcutsNotMade, {}, created.error().text));
    }
    return offer.target;
}

std::expected<void, CoreError> start_launcher(const fs::path& file, const fs::path& working_dir,
                                              const std::optional<fs::path>& root) {
    std::vector<std::string> args = {"--installed"};
    if (root) {
        args.insert(args.end(), {"--root", platform::utf8_text(*root)});
    }
    auto process = platform::spawn_process(file, args, working_dir);
    if (!process) {
        return std::unexpected(
            CoreError::at(CoreError::Kind::LauncherNotStarted, file, error_text(process.error())));
    }
    // Not waited for: this process is about to end. The thread only keeps the child from
    // lingering as a zombie should the caller stay alive after all.
    std::thread([child = *process] { platform::wait_process(child); }).detach();
    return {};
}

}  // namespace tessovar::core
