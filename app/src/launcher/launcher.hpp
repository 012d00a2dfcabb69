#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <expected>
#include <string>

#include "app/src/launcher/actions.hpp"
#include "app/src/launcher/library_reading.hpp"
#include "app/src/launcher/list_models.hpp"
#include "app/src/launcher/regions.hpp"
#include "app/src/launcher/saves_watch.hpp"
#include "app/src/launcher/state.hpp"
#include "app/src/launcher/surroundings.hpp"
#include "app/src/window_size.hpp"
#include "core/error.hpp"
#include "core/home.hpp"
#include "core/status/server_status.hpp"
#include "library/launch.hpp"
#include "update/download.hpp"

namespace tessovar::app::launcher {

// The launcher's one model and the root of its screen. It owns the state, turns keys and clicks
// into operations, runs the slow ones as background jobs and applies their results, all on the
// UI thread. The screen reads typed properties grouped by region; each region's signal fires
// only when something it shows has changed.
class Launcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one launcher")

    // The layout's size, which the screen divides, and the scale the whole screen is drawn at
    // (below 1 on a screen too small for the window).
    Q_PROPERTY(int windowWidth READ window_width CONSTANT)
    Q_PROPERTY(int windowHeight READ window_height CONSTANT)
    Q_PROPERTY(qreal windowScale READ window_scale CONSTANT)

    // Library region: the header, the selection, the cards, or the install offer.
    Q_PROPERTY(QString headerLine READ header_text NOTIFY libraryChanged)
    Q_PROPERTY(bool offerShown READ offer_shown NOTIFY libraryChanged)
    Q_PROPERTY(QString installText READ install_text NOTIFY libraryChanged)
    Q_PROPERTY(QString shortcutsText READ shortcuts_text CONSTANT)
    Q_PROPERTY(bool hasSelection READ has_selection NOTIFY libraryChanged)
    Q_PROPERTY(tessovar::app::widgets::VersionLook selectedVersion READ selected_version NOTIFY
                   libraryChanged)
    Q_PROPERTY(QString pickerMeta READ picker_text NOTIFY libraryChanged)
    Q_PROPERTY(bool worldsEmpty READ worlds_empty NOTIFY libraryChanged)
    // Written out whole, so that the QML tools find the types by the names they are registered by.
    Q_PROPERTY(tessovar::app::launcher::VersionListModel* versions READ versions CONSTANT)
    Q_PROPERTY(tessovar::app::launcher::WorldListModel* worlds READ worlds CONSTANT)
    // Play region: the button and the line under it.
    Q_PROPERTY(QString playLabel READ play_text NOTIFY playChanged)
    Q_PROPERTY(bool playBusy READ play_busy NOTIFY playChanged)
    Q_PROPERTY(int launchCount READ launch_count NOTIFY playChanged)
    Q_PROPERTY(QString statusLine READ status_text NOTIFY playChanged)
    // Notice band: the notice, the restart offer, the update offer, the download.
    Q_PROPERTY(bool hasNotice READ has_notice NOTIFY noticesChanged)
    Q_PROPERTY(QString noticeText READ notice_text NOTIFY noticesChanged)
    Q_PROPERTY(QColor noticeColour READ notice_colour NOTIFY noticesChanged)
    Q_PROPERTY(QString relaunchText READ relaunch_text NOTIFY noticesChanged)
    Q_PROPERTY(QString offerText READ offer_text NOTIFY noticesChanged)
    Q_PROPERTY(bool laterShown READ later_shown NOTIFY noticesChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY noticesChanged)
    Q_PROPERTY(QString downloadText READ download_line NOTIFY progressChanged)
    Q_PROPERTY(qreal downloadFraction READ download_fraction NOTIFY progressChanged)
    // The version menu, the update-server link and its dialog.
    Q_PROPERTY(bool menuOpen READ menu_open NOTIFY dialogChanged)
    Q_PROPERTY(bool feedLinkShown READ feed_link_shown NOTIFY dialogChanged)
    Q_PROPERTY(QString feedLinkText READ feed_link_text NOTIFY dialogChanged)
    Q_PROPERTY(QColor feedLinkColour READ feed_link_colour NOTIFY dialogChanged)
    Q_PROPERTY(DialogKind dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogError READ dialog_error NOTIFY dialogChanged)
    Q_PROPERTY(QString builtinFeedLine READ builtin_feed_line CONSTANT)
    // The address the editor's field starts with, and its placeholder.
    Q_PROPERTY(QString feedDraft READ feed_draft NOTIFY dialogChanged)
    Q_PROPERTY(QString builtinFeed READ builtin_feed CONSTANT)
    // The friends' server card: the dot and the body lines.
    Q_PROPERTY(QColor serverDot READ server_dot NOTIFY serverChanged)
    Q_PROPERTY(tessovar::app::launcher::ServerLineListModel* serverLines READ server_lines CONSTANT)
    // The card's first line, which a screen reader reads as its description.
    Q_PROPERTY(QString serverSummary READ server_summary NOTIFY serverChanged)

public:
    // Which of the update-server dialog's panels is shown.
    enum class DialogKind { Closed, Warning, Editing };
    Q_ENUM(DialogKind)

    Launcher(const core::Home& home, bool just_installed, Surroundings surroundings,
             QObject* parent = nullptr);
    ~Launcher() override;

    const LauncherState& state() const { return state_; }
    // Whether the library is being opened or read: its versions and worlds are on the way.
    bool reading_library() const { return readings_ > 0; }
    // The pool the launcher's jobs run on. The process ends without waiting for it.
    QThreadPool& jobs() { return pool_; }

    static int window_width() { return kWindowWidth; }
    static int window_height() { return kWindowHeight; }
    qreal window_scale() const { return window_scale_; }
    // Set by the shell from the screen (fit_window) before the screen is loaded.
    void set_window_scale(qreal scale) { window_scale_ = scale; }

    QString header_text() const { return library_.header; }
    bool offer_shown() const { return library_.offer_shown; }
    QString install_text() const { return library_.install_text; }
    static QString shortcuts_text();
    bool has_selection() const { return library_.has_selection; }
    widgets::VersionLook selected_version() const { return library_.selected; }
    QString picker_text() const { return library_.picker_meta; }
    bool worlds_empty() const { return library_.worlds_empty; }
    VersionListModel* versions() { return &versions_; }
    WorldListModel* worlds() { return &worlds_; }
    QString play_text() const { return play_.label; }
    bool play_busy() const { return play_.busy; }
    int launch_count() const { return play_.launch_count; }
    QString status_text() const { return play_.status; }
    bool has_notice() const { return notices_.has_notice; }
    QString notice_text() const { return notices_.text; }
    QColor notice_colour() const { return notices_.colour; }
    QString relaunch_text() const { return notices_.relaunch; }
    QString offer_text() const { return notices_.offer; }
    bool later_shown() const { return notices_.later; }
    bool downloading() const { return notices_.downloading; }
    QString download_line() const { return progress_.text; }
    qreal download_fraction() const { return progress_.fraction; }
    bool menu_open() const { return dialog_.menu_open; }
    bool feed_link_shown() const { return dialog_.link_shown; }
    QString feed_link_text() const { return dialog_.link_text; }
    QColor feed_link_colour() const { return dialog_.link_colour; }
    DialogKind dialog() const { return static_cast<DialogKind>(dialog_.kind); }
    QString dialog_error() const { return dialog_.error; }
    QString builtin_feed_line() const;
    QString feed_draft() const;
    static QString builtin_feed();
    QColor server_dot() const { return server_.dot; }
    ServerLineListModel* server_lines() { return &server_lines_; }
    QString server_summary() const {
        return server_.lines.empty() ? QString() : server_.lines.front().text;
    }

    // A key press from the screen's root; true when a launcher binding took it.
    Q_INVOKABLE bool pressKey(int key, int modifiers);
    void run(Action action);

    // One handler per clickable element of the screen.
    Q_INVOKABLE void play();                          // "play"
    Q_INVOKABLE void skipInstall();                   // "skip-install"
    Q_INVOKABLE void closeNotice();                   // "notice-close"
    Q_INVOKABLE void togglePicker();                  // "picker"
    Q_INVOKABLE void closeMenu();                     // "menu-backdrop"
    Q_INVOKABLE void chooseVersion(int index);        // "version" rows
    Q_INVOKABLE void askServer();                     // "server-card"
    Q_INVOKABLE void updateNow();                     // "update-now"
    Q_INVOKABLE void updateLater();                   // "update-later"
    Q_INVOKABLE void relaunch();                      // "relaunch"
    Q_INVOKABLE void openFeedDialog();                // "feed-link"
    Q_INVOKABLE void closeFeedDialog();               // "feed-cancel", "feed-close"
    Q_INVOKABLE void acceptWarning();                 // "feed-accept"
    Q_INVOKABLE void resetFeed();                     // "feed-reset"
    Q_INVOKABLE void saveFeed(const QString& typed);  // "feed-save", with the field's text
    // The editor's field changed: the model keeps what it holds, for Enter to save.
    Q_INVOKABLE void typeFeed(const QString& typed);
    Q_INVOKABLE void close();  // "close" in the title bar
    // The window is back in front (say, after the game), or the saves changed: the worlds are
    // read again, in the background.
    Q_INVOKABLE void refreshWorlds();

    // The model's operations, also driven directly by tests.
    void reload();
    void load_versions();
    void start_update_check();
    void start_download();
    void start_launch();
    void start_install();
    void save_feed_edit();
    void show_error(std::string text);
    void ask_server();

signals:
    void libraryChanged();
    void playChanged();
    void noticesChanged();
    void progressChanged();
    void dialogChanged();
    void serverChanged();
    // The editor's field is to hold `text` (the built-in address, after "feed-reset").
    void feedFieldSet(const QString& text);

private:
    // Asks the screen to redraw what changed: recomputes every region from the state and
    // signals those that differ from what the screen shows.
    void notify();
    // Keeps `fresh` and signals the screen when it differs from what the region showed.
    template <class Region>
    void publish(Region& shown, Region fresh, void (Launcher::*changed)());
    void tick();
    void close_dialog();
    // A reading of the library arrived: the lists, the selection, and the saves to watch.
    void apply_reading(LibraryReading reading);
    void apply_worlds(WorldsReading reading);

    // Job result handlers, on the UI thread.
    void on_opened(std::expected<OpenedLibrary, library::LibraryError> result);
    void on_check(std::uint64_t generation,
                  std::expected<update::UpdateCheck, update::UpdateError> result);
    void on_download(std::expected<update::InstallResult, update::UpdateError> result,
                     LibraryReading reading);
    void on_launch(const std::string& id,
                   std::expected<library::LaunchReport, library::LibraryError> result,
                   WorldsReading worlds);
    void on_install(std::expected<void, core::CoreError> result);
    void on_server(std::expected<core::status::ServerStatus, core::CoreError> result);

    Surroundings surroundings_;
    LauncherState state_;
    qreal window_scale_ = 1.0;
    // Opening and reading jobs on the way; counted for tests and benchmarks.
    int readings_ = 0;
    // Reads of the worlds run side by side: the one that began last is what the screen shows.
    std::shared_ptr<ReadClock> read_clock_ = std::make_shared<ReadClock>(0);
    std::uint64_t worlds_shown_ = 0;
    // What the editor's field holds while the dialog is open for editing.
    std::string feed_draft_;
    VersionListModel versions_;
    WorldListModel worlds_;
    ServerLineListModel server_lines_;
    QTimer ticker_;
    SavesWatch saves_watch_;

    LibraryRegion library_;
    PlayRegion play_;
    NoticeRegion notices_;
    ProgressRegion progress_;
    DialogRegion dialog_;
    ServerRegion server_;
    // Declared last, so that it is gone first: a model destroyed (in tests) waits for its jobs
    // while everything they were started with still stands.
    QThreadPool pool_;
};

}  // namespace tessovar::app::launcher
