// The launcher model without a window: keys, clicks and operations on a real data folder, and
// its jobs against real servers on loopback (nginx and the fault-injecting HTTPS server).
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/src/exit.hpp"
#include "app/src/launcher/texts.hpp"
#include "app/tests/launcher_rig.hpp"
#include "core/defaults.hpp"
#include "core/status/server_status.hpp"
#include "core/tests/status_peer.hpp"
#include "library/library.hpp"
#include "library/library_lock.hpp"
#include "platform/file_lock.hpp"
#include "tests/support/standins.hpp"
#include "tests/support/temp_dir.hpp"
#ifndef _WIN32
#include "tests/support/nginx.hpp"
#include "tests/support/tls.hpp"
#endif
#include "update/keys.hpp"
#include "update/self_update.hpp"

using namespace tessovar;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using app::launcher::Launcher;
using app::launcher::LauncherState;
using app::testing::LauncherRig;

namespace {

// Every signal by which the model asks the screen to redraw.
struct RedrawSpy {
    // Holds one QSignalSpy per redraw signal, six in all. Each sits behind a unique_ptr because a
    // QSignalSpy is a QObject and cannot be copied or moved within the vector.
    explicit RedrawSpy(Launcher* model) {
        for (auto signal :
             {&Launcher::libraryChanged, &Launcher::playChanged, &Launcher::noticesChanged,
              &Launcher::progressChanged, &Launcher::dialogChanged, &Launcher::serverChanged}) {
            spies.push_back(std::make_unique<QSignalSpy>(model, signal));
        }
    }
    // Sums every spy's count, so zero means none of the six signals fired after this spy was made.
    // Signals emitted before construction are not counted.
    int count() const {
        int total = 0;
        for (const auto& spy : spies) {
            total += static_cast<int>(spy->count());
        }
        return total;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// Gives a placeholder rather than touching an empty optional. A comparison against an expected
// text then fails with readable output instead of undefined behaviour.
std::string notice_text(const Launcher& model) {
    return model.state().notice ? model.state().notice->text : std::string("<no notice>");
}

// Types into the dialog's field as a player would have, replacing what it holds.
void type_address(Launcher& model, const std::string& address) {
    model.typeFeed(QString::fromStdString(address));
}

// True only when the update slot holds a Status with exactly this text. Any other alternative,
// such as Available or Downloading, gives false even if its text would match.
bool is_status(const LauncherState& state, std::string_view text) {
    const auto* status = std::get_if<app::launcher::Status>(&state.update);
    return status != nullptr && status->text == text;
}

// The child side of closingDuringADownload...: a launcher over `root` that takes the offered
// update and ends itself the real way, with the close control, once the download has begun.
// Returns only if it did not.
int close_while_downloading(const fs::path& root, const fs::path& keys, const fs::path& ca) {
    // The three paths come from the parent's arguments. An empty CA argument means the site has
    // none, so no CA file is set. The exit hook is the application's real one, so the child ends
    // exactly as a real launcher would.
    app::launcher::Surroundings surroundings{
        .release_keys = tessovar::testing::read_text(keys),
        .exe_path = {},
        .ca_file = ca.empty() ? std::nullopt : std::optional<fs::path>(ca),
        .now = [] { return std::chrono::system_clock::now(); },
        .exit = [] { app::exit_after_writes(); },
    };
    Launcher model(core::Home{root, std::nullopt}, false, std::move(surroundings));
    QTimer poll;
    // Runs every 20 ms on the child's event loop. One tick may both accept the offer and, on a
    // later tick, close once enough is downloaded.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Calls updateNow again on every tick for as long as the offer stays in the Available
        // state.
        if (std::holds_alternative<app::launcher::Available>(model.state().update)) {
            model.updateNow();
        }
        const auto* downloading = std::get_if<app::launcher::Downloading>(&model.state().update);
        // Past the small start script and well into the large file, which stalls half-way.
        if (downloading != nullptr && downloading->share->progress.done.load() >= 512 * 1024) {
            model.close();
        }
    });
    poll.start(20);
    // A guard: if neither the close nor the exit hook ended the process within 20 s, exec returns
    // 3. The parent requires 0, so 3 marks that path as a failure.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

}  // namespace

// Each private slot is one case run by QTest::qExec. Every case builds its own LauncherRig, so no
// two cases share a data folder or settings.
class LauncherModelTest : public QObject {
    Q_OBJECT

private slots:
    // With the warning dialog open, navigation and Enter are consumed, so pressKey returns true.
    // Yet nothing moves and no redraw signal fires. Once the dialog is closed the same keys act on
    // the version list.
    void keysWithTheDialogOpenChangeNothing() {
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m1");
        rig.add_version("2.0", rig.dir() / "m2");
        // Versions are added as 1.0, then 2.0. The final checks show 2.0 at index 0, and two Downs
        // from index 0 end on index 1, which is 1.0. The second Down therefore neither wraps nor
        // goes past the last entry.
        auto model = rig.make();
        QCOMPARE(model->state().versions.size(), 2U);
        model->openFeedDialog();
        QCOMPARE(model->dialog(), Launcher::DialogKind::Warning);

        // Made after openFeedDialog so the dialog's own change is not counted; only what the keys
        // cause is.
        RedrawSpy spy(model.get());
        QVERIFY(model->pressKey(Qt::Key_Down, Qt::NoModifier));
        QVERIFY(model->pressKey(Qt::Key_Up, Qt::NoModifier));
        QCOMPARE(model->state().selected_index, 0U);
        QCOMPARE(spy.count(), 0);
        // Enter while the warning is shown does nothing either.
        QVERIFY(model->pressKey(Qt::Key_Return, Qt::NoModifier));
        QCOMPARE(model->dialog(), Launcher::DialogKind::Warning);
        QCOMPARE(spy.count(), 0);
        // A key the launcher does not bind goes on to the enclosing context.
        QVERIFY(!model->pressKey(Qt::Key_Down, Qt::ShiftModifier));

        QVERIFY(model->pressKey(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(model->dialog(), Launcher::DialogKind::Closed);
        QVERIFY(model->pressKey(Qt::Key_Down, Qt::NoModifier));
        QVERIFY(model->pressKey(Qt::Key_Down, Qt::NoModifier));
        // Two Downs from the top of a two-entry list end on the last entry, not back on the first.
        QCOMPARE(model->state().selected_index, 1U);
        QCOMPARE(model->selected_version().id, QStringLiteral("1.0"));
    }

    // Each Escape closes one layer, the open menu first, then the notice. A single press must not
    // remove both.
    void escapeClosesTheMenuBeforeTheNotice() {
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        auto model = rig.make();
        model->show_error("что-то не так");
        model->togglePicker();
        QVERIFY(model->menu_open());
        model->pressKey(Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(!model->menu_open());
        QVERIFY(model->has_notice());
        model->pressKey(Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(!model->has_notice());
    }

    // The editor opens on the stored custom address. A bad scheme is refused inside the editor.
    // The built-in address saved by hand clears the override from the file and starts a check of
    // it.
    void enterSavesInTheEditorAndTheBuiltinAddressIsNeverStored() {
        LauncherRig rig;
        rig.write_settings("https://mirror.example.org", std::nullopt);
        auto model = rig.make();
        QCOMPARE(model->feed_link_text(), QStringLiteral("Сервер обновлений: свой"));
        model->openFeedDialog();
        // Accepting the warning moves the dialog from Warning to Editing, with the draft filled
        // from the saved setting.
        model->acceptWarning();
        QCOMPARE(model->dialog(), Launcher::DialogKind::Editing);
        QCOMPARE(model->feed_draft(), QStringLiteral("https://mirror.example.org"));

        // A rejected address keeps the editor open with the reason under the field.
        type_address(*model, "ftp://mirror.example.org");
        // Key_Enter, the keypad key, submits like Key_Return does below.
        model->pressKey(Qt::Key_Enter, Qt::NoModifier);
        QCOMPARE(model->dialog(), Launcher::DialogKind::Editing);
        QVERIFY(!model->dialog_error().isEmpty());
        // resetFeed also clears the reason left by the refused address.
        model->resetFeed();
        QVERIFY(model->dialog_error().isEmpty());

        // The built-in address, typed by hand, removes the override instead of storing it.
        type_address(*model, std::string(core::kBuiltinFeed));
        model->pressKey(Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(model->dialog(), Launcher::DialogKind::Closed);
        // The settings file then holds no "feed" text at all, yet the model still reports the
        // built-in address as its feed.
        QCOMPARE(tessovar::testing::read_text(rig.root() / "launcher.cfg").find("feed"),
                 std::string::npos);
        QCOMPARE(model->state().settings.feed, std::string(core::kBuiltinFeed));
        QCOMPARE(model->feed_link_text(), QStringLiteral("Сервер обновлений"));
        // pending_feed holds the address whose check has been asked for. When no check can start
        // it stays empty, as in aSavedAddressIsToldWhyNoCheckStarts.
        QCOMPARE(model->state().pending_feed, std::optional<std::string>(core::kBuiltinFeed));
        QVERIFY(notice_text(*model).starts_with("Сервер обновлений сохранён, спрашиваю"));
    }

    // With the second make argument true the installed hint is shown. An unparsable settings file
    // takes the notice instead and leaves the built-in feed in effect.
    void aBrokenSettingsFileOutranksTheInstalledHint() {
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        auto hinted = rig.make(std::nullopt, true);
        QCOMPARE(notice_text(*hinted), std::string(app::launcher::kInstalledHint));
        tessovar::testing::write_text(rig.root() / "launcher.cfg", "{ not json");
        auto warned = rig.make(std::nullopt, true);
        // This colour is the one the refused-signature notice also uses; the double-play and
        // saved-address notices use another.
        QCOMPARE(warned->notice_colour(), QColor(0xE0, 0x79, 0x6B));
        QVERIFY(notice_text(*warned) != std::string(app::launcher::kInstalledHint));
        QVERIFY(warned->state().settings.feed == std::string(core::kBuiltinFeed));
    }

    // A remembered selection that matches a version is restored, so 1.0 lands on index 1. An
    // unknown id falls back to index 0, which holds the newest, 2.0.
    void aRememberedVersionThatIsGoneSelectsTheNewest() {
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m1");
        rig.add_version("2.0", rig.dir() / "m2");
        // save_state's result must hold a value, or the state never reached disk and the checks
        // below would test nothing.
        QVERIFY(library::save_state(rig.root(), {.selected = "1.0", .newest_played = std::nullopt})
                    .has_value());
        QCOMPARE(rig.make()->state().selected_index, 1U);
        QVERIFY(library::save_state(rig.root(), {.selected = "0.5", .newest_played = std::nullopt})
                    .has_value());
        QCOMPARE(rig.make()->state().selected_index, 0U);
    }

    // "--installed" follows both an installation and a self-update; the hint about the
    // downloaded file belongs to the installation alone. A build moved aside beside the
    // launcher's file tells the self-update.
    void theInstalledHintFollowsAnInstallationOnly() {
        // The first start with the flag shows the hint. Writing a file at old_launcher_path makes
        // the next flagged start a self-update: no hint, just_installed false, and the file
        // removed by that start.
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        QCOMPARE(notice_text(*rig.make(std::nullopt, true)),
                 std::string(app::launcher::kInstalledHint));
        tessovar::testing::write_text(update::old_launcher_path(rig.exe()), "old");
        auto relaunched = rig.make(std::nullopt, true);
        QVERIFY(!relaunched->has_notice());
        QVERIFY(!relaunched->state().just_installed);
        QVERIFY(!fs::exists(update::old_launcher_path(rig.exe())));
    }

    // A tool swapping a launcher build in holds the library while it renames: a launcher that
    // starts meanwhile leaves the swap's files alone, and clears them on a start in its turn.
    void theStartLeavesASwapsFilesWhileTheLibraryIsWritten() {
        // The staged and moved-aside builds survive a start made while the library lock is held.
        // Once it is free, the next start deletes both but never touches the launcher's own file.
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        const fs::path part = update::staged_launcher_path(rig.exe());
        const fs::path old = update::old_launcher_path(rig.exe());
        tessovar::testing::write_text(rig.exe(), "old launcher");
        tessovar::testing::write_text(part, "new launcher, half written");
        tessovar::testing::write_text(old, "older launcher");
        {
            // Both the outer result and its value must be truthy, or the lock was not taken and
            // the start below would not prove anything.
            auto writer = platform::FileLock::try_take(library::library_lock_path(rig.root()));
            QVERIFY(writer && *writer);
            auto model = rig.make(std::nullopt, true);
            QVERIFY(fs::exists(part));
            QVERIFY(fs::exists(old));
            // The build moved aside still tells a self-update.
            QVERIFY(!model->state().just_installed);
        }
        // Leaving the block above destroyed writer and model, so this start does not run while
        // they exist.
        rig.make();
        QVERIFY(!fs::exists(part));
        QVERIFY(!fs::exists(old));
        // The cleanup removes only the staged and moved-aside files; the executable keeps the
        // content written at the start of the case.
        QCOMPARE(tessovar::testing::read_text(rig.exe()), std::string("old launcher"));
    }

    // A launcher started on another data folder comes back on it after a self-update, with
    // nothing but the flag that says who started it.
    void aRelaunchKeepsTheDataFolder() {
        // The launcher's executable is replaced by a program that writes out its arguments, one
        // per line. relaunch is checked for the flags it passes with and without a root option.
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        const fs::path args_file = rig.dir() / "relaunched-with";
        const std::string args_text = args_file.string();
#ifdef _WIN32
        // A stand-in program in the launcher's place records its arguments as JSON.
        fs::copy_file(tessovar::testing::standin_program("powershell"), rig.exe(),
                      fs::copy_options::overwrite_existing);
        tessovar::testing::ScopedEnv record("STANDIN_RECORD", platform::utf8_text(args_file));
        auto said = [&] {
            std::string lines;
            for (const auto& arg :
                 nlohmann::json::parse(tessovar::testing::read_text(args_file))["args"]) {
                lines += arg.get<std::string>() + "\n";
            }
            return lines;
        };
#else
        // The script writes to a .tmp file and then renames it. The wait below keys on the file
        // existing, so it never reads a half-written list.
        tessovar::testing::write_text(rig.exe(), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                                     args_text + ".tmp'\nmv '" + args_text +
                                                     ".tmp' '" + args_text + "'\n");
        // Owner read, write and execute, so the script can be started in the launcher's place.
        fs::permissions(rig.exe(), fs::perms::owner_all);
        auto said = [&] { return tessovar::testing::read_text(args_file); };
#endif
        // Without a root option only --installed is passed. With one, --root and the folder
        // follow, each on its own line.
        const std::vector<std::pair<std::optional<fs::path>, std::string>> cases = {
            {std::nullopt, "--installed\n"},
            {rig.root(), "--installed\n--root\n" + platform::utf8_text(rig.root()) + "\n"},
        };
        for (const auto& [root_option, expected] : cases) {
            // Removed first so the wait below sees this case's file, not the one the previous case
            // left.
            fs::remove(args_file);
            auto surroundings = rig.surroundings();
            surroundings.root_option = root_option;
            auto model = rig.make_with(surroundings, std::nullopt, false);
            int exits = rig.exits();
            model->relaunch();
            // relaunch calls the exit hook exactly once, after starting the new process.
            QCOMPARE(rig.exits(), exits + 1);
            QTRY_VERIFY_WITH_TIMEOUT(fs::exists(args_file), 10000);
            QCOMPARE(said(), expected);
        }
    }

    // A saved address whose check cannot start says why, instead of asking for ever.
    void aSavedAddressIsToldWhyNoCheckStarts() {
        // Two ways a check cannot start after a save: release keys that do not parse, or a library
        // folder that cannot be made. Each must produce its own notice and leave pending_feed
        // empty.
        struct Case {
            const char* what;
            bool keys_broken;
            std::string notice;
        };
        const std::vector<Case> cases = {
            {"keys", true,
             "Сервер обновлений сохранён: https://mirror.example.org. Проверки не будет: "
             "обновления выключены"},
            {"library", false,
             "Сервер обновлений сохранён: https://mirror.example.org. Проверки не будет: папка "
             "лаунчера недоступна"},
        };
        for (const Case& c : cases) {
            LauncherRig rig;
            auto surroundings = rig.surroundings();
            if (c.keys_broken) {
                // Text that is not a key. The library still opens, so only the check is
                // impossible.
                surroundings.release_keys = "not a key\n";
            } else {
                // The settings can be written, the library's folders cannot be made.
                tessovar::testing::write_text(rig.root() / "objects", "in the way");
            }
            auto model = rig.make_with(surroundings, std::nullopt, false);
            // Equals keys_broken: with broken keys the library opens, and with the blocked folder
            // it does not.
            QCOMPARE(model->state().library.has_value(), c.keys_broken);
            model->openFeedDialog();
            model->acceptWarning();
            model->saveFeed(QString::fromStdString("https://mirror.example.org"));
            QCOMPARE(model->dialog(), Launcher::DialogKind::Closed);
            QVERIFY2(notice_text(*model) == c.notice, notice_text(*model).c_str());
            // The same colour as the notice after a launch whose choice was not saved.
            QCOMPARE(model->notice_colour(), QColor(0xFF, 0xC3, 0x5A));
            QVERIFY(!model->state().pending_feed);
        }
    }

    // Opening the library and reading its versions and worlds happen off the UI thread: the
    // model is made at once and the lists follow.
    void theLibraryIsReadInTheBackground() {
        // Right after construction the library is still being read and the lists are empty. QTRY
        // spins the event loop until the background result is applied.
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        rig.add_world("Остров");
        // Checked immediately after construction, before any event has run, so the lists cannot
        // have been filled yet.
        Launcher model(core::Home{rig.root(), std::nullopt}, false, rig.surroundings());
        QVERIFY(model.reading_library());
        QVERIFY(!model.state().library);
        QCOMPARE(model.state().versions.size(), 0U);
        QTRY_VERIFY_WITH_TIMEOUT(!model.reading_library(), 10000);
        QCOMPARE(model.state().versions.size(), 1U);
        QCOMPARE(model.state().worlds.size(), 1U);
        QCOMPARE(model.header_text(), QStringLiteral("СЕЗОН ТЕСТОВ · 1 ВЕРСИЯ · 1 МИР"));
    }

    // New and removed world folders reach the model with no call from the test. Each QTRY keeps
    // the event loop running until the list catches up.
    void worldsAGameSavesShowUpWithoutAsking() {
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "m");
        auto model = rig.make();
        QVERIFY(model->worlds_empty());
        // The first world also makes the saves folder, which did not exist yet.
        rig.add_world("Остров");
        QTRY_VERIFY_WITH_TIMEOUT(!model->worlds_empty(), 5000);
        QCOMPARE(model->header_text(), QStringLiteral("СЕЗОН ТЕСТОВ · 1 ВЕРСИЯ · 1 МИР"));
        rig.add_world("Крепость");
        QTRY_COMPARE_WITH_TIMEOUT(model->state().worlds.size(), 2U, 5000);
        // Removing a world folder shrinks the list too, not only adding one.
        fs::remove_all(rig.saves() / "Остров");
        QTRY_COMPARE_WITH_TIMEOUT(model->state().worlds.size(), 1U, 5000);
    }

    // The data folder path is a regular file, so the library cannot open. The notice says so, the
    // update status is empty, and the server check still runs.
    void anUnusableDataFolderStillAsksTheServer() {
        LauncherRig rig;
        // The write makes the root itself a file rather than a folder.
        tessovar::testing::write_text(rig.root(), "a file where the folder should be");
        auto model = rig.make();
        QVERIFY(notice_text(*model).starts_with("Папка лаунчера недоступна: "));
        QVERIFY(!model->state().library);
        // An empty Status means the update line says nothing when no library exists.
        QVERIFY(is_status(model->state(), ""));
        // The server was asked all the same: its answer (here, that the name does not
        // resolve) comes back.
        QTRY_VERIFY_WITH_TIMEOUT(
            !std::holds_alternative<core::status::Asking>(model->state().server_state), 20000);
    }

    // A second play during a launch is ignored, so launch_count stays 1. A selection that cannot
    // be saved is added to the launch notice rather than stopping the game.
    void aDoublePlayStartsOneLaunchAndAnUnsavedChoiceIsSaid() {
        LauncherRig rig;
        rig.add_version("1.0", rig.dir() / "started");
        // launcher.json cannot be written: the game still starts.
        fs::create_directories(rig.root() / "launcher.json" / "in-the-way");
        auto model = rig.make();
        model->play();
        model->play();
        QCOMPARE(model->state().launch_count, 1U);
        QCOMPARE(model->play_text(), QStringLiteral("Запуск…"));
        QVERIFY(model->play_busy());
        // launching clears when the launch job's result is applied; the notice is complete only
        // after that.
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().launching, 10000);
        QVERIFY2(
            notice_text(*model).starts_with("Запущена 1.0. Удачной ночи Выбор не запомнился: "),
            notice_text(*model).c_str());
        QCOMPARE(model->notice_colour(), QColor(0xFF, 0xC3, 0x5A));
        // The path given to add_version is what this case waits on as proof the game actually ran.
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(rig.dir() / "started"), 10000);
        // Still one launch after the game has run, so the ignored second play started nothing
        // later either.
        QCOMPARE(model->state().launch_count, 1U);
    }

    // Copying the launcher to the target succeeds but the shortcut step fails. The offer stays on
    // screen, the copy stays, and no exit happens. Skipping the offer then opens the library.
    void anInstallFailingAfterTheCopyKeepsTheOffer() {
        LauncherRig rig;
        // Shortcuts cannot be made: their folder would lie under a file.
        tessovar::testing::write_text(rig.dir() / "not-a-folder", "x");
        // Puts the shortcut folder under a regular file for the rest of the case, so creating it
        // fails after the copy is done.
        tessovar::testing::ScopedEnv data_home("XDG_DATA_HOME",
                                               (rig.dir() / "not-a-folder" / "share").string());
        // Install folder, target path of the copied launcher, and the current executable as the
        // source, in that order.
        core::InstallOffer offer{rig.dir() / "install", rig.dir() / "install" / "tessovar-launcher",
                                 rig.exe()};
        auto model = rig.make(offer);
        QVERIFY(!model->state().library);
        QCOMPARE(model->play_text(), QStringLiteral("УСТАНОВИТЬ"));
        // While the offer is shown, Return acts as the install button.
        model->pressKey(Qt::Key_Return, Qt::NoModifier);
        QCOMPARE(model->play_text(), QStringLiteral("Установка…"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().installing, 10000);
        QVERIFY2(notice_text(*model).starts_with("Установка не удалась: "),
                 notice_text(*model).c_str());
        QVERIFY(model->offer_shown());
        QVERIFY(fs::exists(offer.target));
        // A failed install must not call the exit hook, or the launcher would close on the player.
        QCOMPARE(rig.exits(), 0);
        // Skipping the offer opens the library instead.
        model->skipInstall();
        QVERIFY(!model->offer_shown());
        QTRY_VERIFY_WITH_TIMEOUT(model->state().library.has_value(), 10000);
    }

    // A fresh data folder with a feed and a server address set: the game is downloaded and
    // installed without any call. The version is saved as chosen, the status says up to date, and
    // the server's status is shown.
    void aFreshFolderDownloadsTheOfferedGameByItself() {
#ifdef _WIN32
        QSKIP(
            "nginx is a Linux program: the Windows launcher meets it as a whole program under "
            "Wine (windows_launcher_tests)");
#else
        tessovar::testing::TempDir dir;
        auto certificates = tessovar::testing::make_test_certificates(dir / "tls");
        app::testing::SiteFolder site(dir / "site");
        // The script exits 0 at once; the 300000-character comment after exit only adds size to
        // the file.
        std::string game = "#!/bin/sh\nexit 0\n" + std::string(300000, '#') + "\n";
        site.publish(app::testing::manifest_for(
            "1.0.0", {site.add_file("run.sh", game), site.add_file("data/blocks.txt", "sand\n")}));
        tessovar::testing::NginxServer nginx(site.folder(), certificates);

        // The friends' server answers too.
        core::status::ServerStatus status;
        status.name = "Сервер Пети";
        status.online = 3;
        status.max_players = 20;
        // Answers every request with a reply built from this status, whatever its index.
        auto peer = core::testing::ScriptedPeer::start([status](std::size_t,
                                                                std::string_view request) {
            return std::vector<core::testing::PeerSend>{{core::testing::reply_to(request, status)}};
        });
        QVERIFY(peer);

        LauncherRig rig;
        // Only this site's signing key and the test CA are trusted.
        rig.trust({&site.signer()}, certificates.ca_cert);
        // The root exists but holds no versions, so the launcher sees a fresh folder.
        fs::create_directories(rig.root());
        // The feed points at nginx, and the server status is read from the scripted peer.
        rig.write_settings(nginx.base_url(), (*peer)->address());
        auto model = rig.make();
        QSignalSpy progress(model.get(), &Launcher::progressChanged);
        // The install is reached only through the model's own jobs; the test makes no call.
        QTRY_VERIFY_WITH_TIMEOUT(notice_text(*model) == "Установлена 1.0.0", 20000);
        QCOMPARE(model->state().versions.size(), 1U);
        // At least one progress signal fired during the download.
        QVERIFY(progress.count() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(is_status(model->state(), "Версия актуальна"), 20000);
        QCOMPARE(model->play_text(), QStringLiteral("ИГРАТЬ"));
        // The installed version was written to the saved state as the selection.
        QCOMPARE(library::load_state(rig.root())->selected, std::optional<std::string>("1.0.0"));
        QVERIFY(fs::exists(rig.root() / "runtime" / "1.0.0" / "data" / "blocks.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::holds_alternative<core::status::Ready>(model->state().server_state), 10000);
        QCOMPARE(model->server_summary(), QStringLiteral("Сервер Пети"));
#endif
    }

    // Two saves in a row start two checks. The first server holds its answer for 1.5 s. Only the
    // second check's result may set the notice and the status, and the late answer changes
    // nothing.
    void twoQuickSavesKeepOnlyTheSecondCheck() {
        update::testing::TestSite slow;
        update::testing::TestSite quick;
        std::string manifest = update::manifest_json(
            app::testing::manifest_for("1.0.0", {slow.add_file("run.sh", "#!/bin/sh\n")}));
        // The slow site delays the HEAD of its manifest by 1.5 s before serving it. Its signature
        // is served at once, so the check ends only after the stall.
        slow.server().stall_before_head(slow.manifest_path(), 1500ms, manifest);
        slow.server().serve(slow.manifest_path() + ".sig", slow.signer().sign(manifest));
        quick.publish(
            app::testing::manifest_for("1.0.0", {quick.add_file("run.sh", "#!/bin/sh\n")}));

        LauncherRig rig;
        // Each site has a CA of its own: trust both (the Windows test sites speak plain HTTP).
        std::optional<fs::path> bundle;
        if (slow.updater().ca_file) {
            bundle = rig.dir() / "ca-bundle.pem";
            tessovar::testing::write_text(
                *bundle, tessovar::testing::read_text(*slow.updater().ca_file) +
                             tessovar::testing::read_text(*quick.updater().ca_file));
        }
        rig.trust({&slow.signer(), &quick.signer()}, bundle);
        rig.add_version("1.0.0", rig.dir() / "m");
        auto model = rig.make();
        // Both saves happen before the event loop runs, so the second check starts while the first
        // is stalled.
        for (auto* site : {&slow, &quick}) {
            model->openFeedDialog();
            model->acceptWarning();
            model->saveFeed(QString::fromStdString(site->server().base_url()));
        }
        std::string answered = "Сервер обновлений отвечает: " + quick.server().base_url();
        QTRY_VERIFY2_WITH_TIMEOUT(notice_text(*model) == answered, notice_text(*model).c_str(),
                                  10000);
        QVERIFY(is_status(model->state(), "Версия актуальна"));
        // The slow server's answer arrives later and is dropped.
        QTRY_VERIFY_WITH_TIMEOUT(slow.server().requests(slow.manifest_path() + ".sig") == 1, 10000);
        // Every job done, and every result handed back applied.
        QVERIFY(model->jobs().waitForDone(20000));
        QCoreApplication::processEvents();
        QCOMPARE(notice_text(*model), answered);
        QVERIFY(!model->state().pending_feed);
    }

    // The manifest is signed by a key the launcher does not trust. The check after the new address
    // is saved refuses it in both the status line and the notice.
    void aBadSignatureAfterANewAddressIsRefused() {
        update::testing::TestSite site;
        update::testing::SigningKey stranger;
        site.publish(app::testing::manifest_for("2.0.0", {site.add_file("run.sh", "#!/bin/sh\n")}),
                     &stranger);
        LauncherRig rig;
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.0.0", rig.dir() / "m");
        auto model = rig.make();
        model->openFeedDialog();
        model->acceptWarning();
        model->saveFeed(QString::fromStdString(site.server().base_url()));
        QTRY_VERIFY_WITH_TIMEOUT(is_status(model->state(), "Обновление отвергнуто"), 10000);
        QVERIFY2(notice_text(*model).starts_with("Обновление отвергнуто: "),
                 notice_text(*model).c_str());
        QCOMPARE(model->notice_colour(), QColor(0xE0, 0x79, 0x6B));
    }

    // launcher.log in the data folder tells what the jobs did, each line stamped with the time.
    void theDataFoldersLogTellsTheCheckAndTheLaunchWithItsBackup() {
        // A check followed by a launch of an older version leaves exactly two stamped lines in
        // launcher.log. The second line names the backup folder, which holds the world.
        update::testing::TestSite site;
        site.publish(app::testing::manifest_for("2.0.0", {site.add_file("run.sh", "#!/bin/sh\n")}));
        LauncherRig rig;
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.0.0", rig.dir() / "started");
        rig.add_version("2.0.0", rig.dir() / "m2");
        rig.add_world("Остров");
        rig.write_settings(site.server().base_url(), "127.0.0.1:1");
        // 2.0.0 was played last: starting 1.0.0 backs the worlds up first.
        QVERIFY(library::save_state(
                    rig.root(),
                    {.selected = "1.0.0", .newest_played = library::Played{"2.0.0", "2026-12-01"}})
                    .has_value());
        auto model = rig.make();
        QTRY_VERIFY_WITH_TIMEOUT(is_status(model->state(), "Версия актуальна"), 10000);
        QCOMPARE(model->selected_version().id, QStringLiteral("1.0.0"));
        model->play();
        QTRY_VERIFY_WITH_TIMEOUT(!model->state().launching, 10000);
        QVERIFY2(notice_text(*model).starts_with("Запущена 1.0.0"), notice_text(*model).c_str());

        std::istringstream log(tessovar::testing::read_text(rig.root() / "launcher.log"));
        std::vector<std::string> events;
        for (std::string line; std::getline(log, line);) {
            // "2026-12-14T21:08:29Z " before each event.
            QVERIFY2(
                line.size() > 21 && line[4] == '-' && line[10] == 'T' && line.substr(19, 2) == "Z ",
                line.c_str());
            events.push_back(line.substr(21));
        }
        // Exactly two lines: one check and one launch, nothing else logged.
        QCOMPARE(events.size(), 2U);
        QCOMPARE(events[0], "проверка обновлений " + site.server().base_url() +
                                ": нового нет, последняя 2.0.0");
        const std::string launched = "запуск 1.0.0, миры в резерве: ";
        QVERIFY2(events[1].starts_with(launched), events[1].c_str());
        // The rest of the launch line is the backup's path. It must sit directly in backups and
        // hold a copy of the world's file.
        const fs::path backup(events[1].substr(launched.size()));
        QCOMPARE(backup.parent_path().string(), (rig.root() / "backups").string());
        QCOMPARE(tessovar::testing::read_text(backup / "Остров" / "world.dat"), "world\n");
    }

    // The close is tested in a child process started from this binary, so the real exit can end
    // it. The parent checks that it ended in time with code 0 and that no 2.0.0 data reached the
    // library.
    void closingDuringADownloadEndsAtOnceAndAppliesNothing() {
        update::testing::TestSite site;
        // A 2 MiB file; the server sends the first 1 MiB and then stalls for 60 s. That is far
        // past the 15 s the child is given to end.
        std::string data(2 * 1048576, 'x');
        library::FileRef big = site.add_file("data/world.pak", data);
        // The file stops half-way for far longer than the close may take.
        site.server().stall_after(site.file_path(big.sha256), data, data.size() / 2, 60s);
        site.publish(
            app::testing::manifest_for("2.0.0", {site.add_file("run.sh", "#!/bin/sh\n"), big}));

        LauncherRig rig;
        rig.add_version("1.0.0", rig.dir() / "m");
        rig.write_settings(site.server().base_url(), "127.0.0.1:1");
        // The child reads the release key as hex text from this file.
        update::PublicKey key = site.signer().key();
        tessovar::testing::write_text(rig.dir() / "keys.txt",
                                      update::to_hex(key.data(), key.size()));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--close-while-downloading", QString::fromStdString(rig.root().string()),
                     QString::fromStdString((rig.dir() / "keys.txt").string()),
                     QString::fromStdString(site.updater().ca_file.value_or(fs::path()).string())});
        QVERIFY(child.waitForStarted());
        // The child must end within 15 s while the file's stall runs for 60 s, so the close cannot
        // wait for the download to finish.
        QVERIFY2(child.waitForFinished(15000), "the launcher did not end");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // Code 0 comes from the exit hook. The child's 20 s guard would give 3.
        QCOMPARE(child.exitCode(), 0);
        // The big file was requested at least once, so the close came during the download and not
        // before it.
        QVERIFY(site.server().requests(site.file_path(big.sha256)) >= 1);
        // Nothing of the download was applied.
        QVERIFY(!fs::exists(rig.root() / "versions" / "2.0.0.json"));
        QVERIFY(!fs::exists(rig.root() / "runtime" / "2.0.0"));
        // No selection was saved, so the 2.0.0 choice was not written either.
        QCOMPARE(library::load_state(rig.root())->selected, std::nullopt);
    }

    // A launcher with version 1.0.0 that follows `site`, once it has started the update the
    // site offers.
    static std::unique_ptr<Launcher> updating_from(update::testing::TestSite& site,
                                                   LauncherRig& rig) {
        // Trusts the site, installs 1.0.0, points the feed at the site, and waits up to 10 s for
        // an offer. It returns nullptr when none appears, which callers check with QVERIFY.
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.0.0", rig.dir() / "m");
        rig.write_settings(site.server().base_url(), std::nullopt);
        auto model = rig.make();
        // qWaitFor keeps processing events, so the check job's result can be applied while it
        // waits.
        if (!QTest::qWaitFor([&] { return !model->offer_text().isEmpty(); }, 10000)) {
            return nullptr;
        }
        model->updateNow();
        return model;
    }

    // One 503 that asks for a 3 s wait is shown as a pending retry on the download line, not as a
    // failed update. The retry then completes the install.
    void aDownloadWaitingToBeAskedAgainSaysSo() {
        update::testing::TestSite site;
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        // The server sheds load once and asks for three seconds' patience.
        site.server().fail_first(site.file_path(run.sha256), 1, 503, 3);
        site.publish(app::testing::manifest_for("2.0.0", {run}));
        LauncherRig rig;
        auto model = updating_from(site, rig);
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(
            model->download_line().contains(QStringLiteral(", связь прервалась — повтор через ")),
            10000);
        QVERIFY2(model->download_line().startsWith(QStringLiteral("Скачиваю 2.0.0… ")),
                 qPrintable(model->download_line()));
        QVERIFY(!notice_text(*model).starts_with("Обновление не удалось"));
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(notice_text(*model)),
                                  QStringLiteral("Установлена 2.0.0"), 15000);
    }

    // Every request answers 503 with no wait. Only after the last retry does the failure notice
    // appear, naming the file's URL and the status.
    void aFailureIsShownOnlyOnceTheRetriesAreSpent() {
        update::testing::TestSite site;
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        // Busy every time, but never asking to wait: the repeats follow at once.
        site.server().fail_first(site.file_path(run.sha256), 100, 503, 0);
        site.publish(app::testing::manifest_for("2.0.0", {run}));
        LauncherRig rig;
        auto model = updating_from(site, rig);
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(notice_text(*model).starts_with("Обновление не удалось: "), 15000);
        QCOMPARE(notice_text(*model), "Обновление не удалось: " + site.server().base_url() +
                                          site.file_path(run.sha256) + ": сервер ответил 503");
        // Eight attempts in a row that brought nothing.
        QCOMPARE(site.server().requests(site.file_path(run.sha256)), 8);
    }

    // The launcher build's step fails after the game build is installed: the game is
    // installed all the same (chosen, logged, its notice shown), and the launcher build's
    // failure has the status line.
    void aGameInstalledBeforeTheLauncherBuildFailedIsInstalled() {
        // The game and launcher builds come from one manifest, and the launcher file answers 404.
        // The game is still installed, selected and logged. The status line carries the launcher
        // failure, with no restart offered, and the executable is left unchanged.
        update::testing::TestSite site;
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        update::Manifest manifest = app::testing::manifest_for("2.0.0", {run});
        library::FileRef build_file =
            site.add_file("tessovar-launcher", "#!/bin/sh\necho new launcher\n");
        // The launcher build is attached to the manifest's first platform entry.
        manifest.platforms.begin()->second.launcher = update::LauncherBuild{"0.2.0", build_file};
        site.server().status(site.file_path(build_file.sha256), 404);
        site.publish(manifest);
        LauncherRig rig;
        // A known executable content, so the final check can prove the failed build never replaced
        // it.
        tessovar::testing::write_text(rig.exe(), "old launcher");
        auto model = updating_from(site, rig);
        QVERIFY(model);
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(notice_text(*model)),
                                  QStringLiteral("Установлена 2.0.0"), 15000);
        const std::string failure = "Лаунчер не обновился: " + site.server().base_url() +
                                    site.file_path(build_file.sha256) + ": сервер ответил 404";
        QCOMPARE(model->status_text().toStdString(), failure);
        // No restart text, since the launcher itself was not replaced.
        QVERIFY(model->relaunch_text().isEmpty());
        QCOMPARE(library::load_state(rig.root())->selected, std::optional<std::string>("2.0.0"));
        // The check that follows the download leaves the failure said.
        QTRY_VERIFY_WITH_TIMEOUT(!model->offer_text().isEmpty(), 10000);
        // The status line still shows the launcher failure after the offer reappears.
        QCOMPARE(model->status_text().toStdString(), failure);
        const std::string log = tessovar::testing::read_text(rig.root() / "launcher.log");
        QVERIFY2(log.find("установлена версия 2.0.0") != std::string::npos, log.c_str());
        // The log records the same failure minus the status line's leading phrase.
        QVERIFY2(
            log.find(", сбой: " + failure.substr(std::string("Лаунчер не обновился: ").size())) !=
                std::string::npos,
            log.c_str());
        QCOMPARE(tessovar::testing::read_text(rig.exe()), std::string("old launcher"));
    }

    // The manifest offers the installed game version with launcher 0.2.0 attached. The update
    // downloads only the launcher, swaps the executable, and offers a restart instead of a notice.
    void aLauncherOnlyUpdateOffersARestart() {
        update::testing::TestSite site;
        library::FileRef run = site.add_file("run.sh", "#!/bin/sh\n");
        update::Manifest manifest = app::testing::manifest_for("1.0.0", {run});
        std::string build = "#!/bin/sh\necho new launcher\n";
        library::FileRef build_file = site.add_file("tessovar-launcher", build);
        manifest.platforms.begin()->second.launcher = update::LauncherBuild{"0.2.0", build_file};
        site.publish(manifest);

        LauncherRig rig;
        rig.trust({&site.signer()}, site.updater().ca_file);
        rig.add_version("1.0.0", rig.dir() / "m");
        rig.write_settings(site.server().base_url(), std::nullopt);
        auto model = rig.make();
        QTRY_VERIFY_WITH_TIMEOUT(!model->offer_text().isEmpty(), 10000);
        QVERIFY(model->offer_text().contains(QStringLiteral("Новый лаунчер 0.2.0")));
        QVERIFY(model->later_shown());
        // An old notice is shown first to check that updateNow clears it.
        model->show_error("старое уведомление");
        model->updateNow();
        QVERIFY(model->downloading());
        QVERIFY(!model->has_notice());
        // Compares the first 22 characters, so only the start of the download line is fixed.
        QCOMPARE(model->download_line().left(22), QStringLiteral("Скачиваю новый лаунчер"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->relaunch_text().isEmpty(), 10000);
        QCOMPARE(model->relaunch_text(),
                 QStringLiteral("Лаунчер обновлён до 0.2.0: новый заработает после перезапуска"));
        QVERIFY(!model->has_notice());
        // The executable now holds exactly the published launcher build.
        QCOMPARE(tessovar::testing::read_text(rig.exe()), build);
        // After the swap the next check finds nothing new.
        QTRY_VERIFY_WITH_TIMEOUT(is_status(model->state(), "Версия актуальна"), 10000);
    }
};

int main(int argc, char** argv) {
    // The application object exists before either mode, so the child also has the event loop its
    // timers need.
    QGuiApplication application(argc, argv);
    // Five arguments: the program, the flag, and the root, key-file and CA paths the parent
    // passes. Any other command line runs the test cases.
    if (argc == 5 && std::string_view(argv[1]) == "--close-while-downloading") {
        return close_while_downloading(argv[2], argv[3], argv[4]);
    }
    LauncherModelTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "launcher_model_test.moc"
