/*
 * Adds a build folder to a library as a new dev-channel version. add_command checks everything it
 * can without the library first: the single positional build folder, the version name, the lock
 * wait, and that --run names one of the collected build files. Only then does it open the library,
 * take its writer turn, push each build file through store_file into the content store, and
 * install a Version record listing the resulting FileRefs. Hashes of objects this run newly put
 * into the store are gathered in `added`, so forget can take them out again if a later file or the
 * install fails.
 */
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/maker_tool.hpp"
#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "platform/files.hpp"
#include "tools/tool/activity.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/build_files.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/library_turn.hpp"

namespace tessovar::tool {

namespace fs = std::filesystem;
using library::FileRef;
using library::LibraryError;

namespace {

// Continues the usage line that add_usage starts with core::kAddCommand, which is why the first
// option line is indented to sit under the arguments.
constexpr const char* kAddOptions =
    "         [--title T] [--note LINE]... [--protocol P] [--commit C] [--lock-wait SECONDS]\n"
    "         [--verbose]\n"
    "Кладёт все файлы BUILD_DIR в хранилище библиотеки и ставит их версией ID (канал dev),\n"
    "которую запускает FILE, путь внутри BUILD_DIR. Пока библиотеку пишет другой процесс,\n"
    "ждёт своей очереди до --lock-wait секунд (по умолчанию 15). Добавленную версию или сбой\n"
    "дописывает в журнал LIBRARY/launcher.log; --verbose печатает те же строки и в поток\n"
    "ошибок.\n";

// Starts with the command the launcher's empty library quotes.
std::string add_usage() {
    return fmt::format("использование: {}\n{}", core::kAddCommand, kAddOptions);
}

// Copies a file into staging, hashes the copy (what is stored is what was hashed) and moves
// it into the store.
std::expected<FileRef, LibraryError> store_file(const fs::path& root, const BuildFile& file,
                                                std::vector<std::string>* added) {
    // Every call stages under the same "add.part" name, so store_file calls have to run one after
    // another, as the loop in add_command does.
    fs::path staged = library::staging_path(root, "add.part");
    if (auto copied = platform::copy_file(file.source, staged); !copied) {
        return std::unexpected(LibraryError::io(file.source, copied.error()));
    }
    // The copy is flushed before it is hashed and moved; a sync failure is reported against the
    // staged path rather than the source file.
    if (auto synced = platform::sync_file(staged); !synced) {
        return std::unexpected(LibraryError::io(staged, synced.error()));
    }
    auto id = library::hash_file(staged);
    if (!id) {
        (void)library::remove_file_if_exists(staged);
        return std::unexpected(id.error());
    }
    // Checked before store_object, so `added` holds only objects this run introduced; forget then
    // never deletes an object that was already in the store before the add.
    bool existed = library::has_object(root, id->sha256);
    if (auto stored = library::store_object(root, id->sha256, staged); !stored) {
        (void)library::remove_file_if_exists(staged);
        return std::unexpected(stored.error());
    }
    if (!existed) {
        added->push_back(id->sha256);
    }
    // The FileRef pairs the file's "/"-separated path inside the build with the size and hash
    // measured on the staged copy.
    return FileRef{file.path, id->size, id->sha256};
}

// Cleanup for a failed add. Removal errors are ignored, so the caller still reports the failure
// that caused the cleanup.
void forget(const fs::path& root, const std::vector<std::string>& added) {
    for (const std::string& sha256 : added) {
        (void)library::remove_file_if_exists(*library::object_path(root, sha256));
    }
}

// Status 1 is for a well-formed command that could not be carried out; a malformed command line
// returns 2 with the usage instead.
int fail(const std::string& message) {
    fmt::print(stderr, "tessovar-tool add: {}\n", message);
    return 1;
}

}  // namespace

int add_command(std::span<const std::string> raw) {
    // Only --help and --verbose take no value, so e.g. "--title --verbose" would make "--verbose"
    // the title.
    auto args = Args::parse(raw, {"--help", "--verbose"});
    // Help is answered before unknown options are checked, so --help wins even on a line that also
    // has unknown options.
    if (args && args->flag("--help")) {
        fmt::print("{}", add_usage());
        return 0;
    }
    // Skipped when parsing failed (an option with no value after it); that case falls through to
    // the usage text and status 2 below.
    if (args) {
        if (auto known = args->only({"--root", "--id", "--run", "--title", "--note", "--protocol",
                                     "--commit", "--lock-wait"});
            !known) {
            return fail(known.error());
        }
    }
    if (!args || args->positional().size() != 1) {
        fmt::print(stderr, "{}", add_usage());
        return 2;
    }
    auto root = args->required("--root");
    auto id = args->required("--id");
    auto run = args->required("--run");
    // Reports only the first missing option, in the order --root, --id, --run.
    for (const auto* value : {&root, &id, &run}) {
        if (!*value) {
            return fail(value->error());
        }
    }

    const fs::path build = args->positional_path(0);
    if (!library::is_folder(build)) {
        return fail(fmt::format("нет папки сборки {}", platform::path_text(build)));
    }
    // Rejected here, before any object is stored, so a bad name costs no writes to the library.
    if (!library::valid_version_name(*id)) {
        return fail(fmt::format(
            "недопустимое имя версии «{}»: до {} латинских букв, цифр и знаков . - + _; не "
            "начинается с точки, не кончается на .part или .old",
            *id, library::kMaxVersionNameLength));
    }
    auto wait = lock_wait(*args);
    if (!wait) {
        return fail(wait.error());
    }
    // collect_build returns the files sorted by path, which is also the order of version.files in
    // the installed record.
    auto files = collect_build(build);
    if (!files) {
        return fail(files.error());
    }
    if (!build_has_run(*files, *run)) {
        return fail(
            fmt::format("--run {}: такого файла нет в {}", *run, platform::path_text(build)));
    }

    // From here on the library is written: what becomes of it goes to its log. Mistakes in the
    // command line before this point are only said.
    const library::ActivityLog log = activity_log(*args);
    // Every failure from here on is logged as a failed "adding ID" event before being printed with
    // status 1.
    auto give_up = [&](const std::string& message) {
        log.write(library::events::failed(library::events::adding(*id), message));
        return fail(message);
    };
    auto library = library::Library::open(platform::utf8_path(*root));
    if (!library) {
        return give_up(library.error().message());
    }
    // The turn stays in this local until the command returns, across all storing and the install;
    // the wait is bounded by --lock-wait.
    auto turn = take_library_turn(library->root, "add", *wait);
    if (!turn) {
        return give_up(turn.error());
    }
    // Unset options fall back as follows: commit becomes empty, title becomes "Версия ID", notes
    // keep their command-line order, protocol stays optional. files is filled by the loop below.
    library::Version version{
        .id = *id,
        .channel = library::Channel::Dev,
        .date = today_utc(),
        .commit = args->value("--commit").value_or(""),
        .title = args->value("--title").value_or(fmt::format("Версия {}", *id)),
        .notes = args->values("--note"),
        .run = *run,
        .files = {},
        .protocol = args->value("--protocol")};
    std::vector<std::string> added;
    // Counts every file's size, including files whose objects were already stored; e.g. files of
    // 10 and 20 bytes print as 30.
    std::uint64_t bytes = 0;
    for (const BuildFile& file : *files) {
        auto stored = store_file(library->root, file, &added);
        if (!stored) {
            // Objects this run stored are removed before reporting, since no installed version
            // will refer to them.
            forget(library->root, added);
            return give_up(stored.error().message());
        }
        bytes += stored->size;
        version.files.push_back(std::move(*stored));
    }
    // Installed only after every file is stored, so the record never names an object that is not
    // in the store yet.
    if (auto installed = library::install_version(library->root, version); !installed) {
        forget(library->root, added);
        return give_up(installed.error().message());
    }
    log.write(library::events::version_added(version.id, logged_path(build)));
    fmt::print("добавлена версия {} (файлов: {}, байт: {}) в {}\n", version.id,
               version.files.size(), bytes, platform::path_text(library->root));
    return 0;
}

}  // namespace tessovar::tool
