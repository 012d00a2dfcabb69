/*
 * Turns a LauncherState into the flat region structs QML binds to, with one function per region.
 * Each function reads only the state, except progress_region, which also reads the download's
 * atomic counters and the retry clock. Wherever a part of the state is absent, the region gets an
 * empty QString, a default QColor or false instead, so every field always has a value and the
 * defaulted == can tell whether a region changed. Texts pass through qt_line, palette colours
 * through qt_colour, and the server card's tones through tone_colour.
 */
#include "app/src/launcher/regions.hpp"

#include "app/src/launcher/texts.hpp"
#include "app/src/widgets/qt_values.hpp"
#include "app/src/widgets/version_look.hpp"
#include "core/status/card.hpp"

namespace tessovar::app::launcher {

namespace {

using widgets::qt_colour;
// Every text of the regions is made one plain line: most carry something from outside (a
// record, a server's words, a path, a system's error text), and the rest lose nothing by it.
using widgets::qt_line;

// The return after the switch covers a tone value outside the four listed enumerators; it falls
// back to the plain text colour.
QColor tone_colour(core::status::Tone tone) {
    switch (tone) {
        case core::status::Tone::Text:
            return qt_colour(widgets::palette::kText);
        case core::status::Tone::Muted:
            return qt_colour(widgets::palette::kMutedText);
        case core::status::Tone::Success:
            return qt_colour(widgets::palette::kSuccess);
        case core::status::Tone::Error:
            return qt_colour(widgets::palette::kError);
    }
    return qt_colour(widgets::palette::kText);
}

}  // namespace

// With no selection (for example an empty library), the look is a default VersionLook and the
// picker meta is empty. The install text is filled only while an offer exists.
LibraryRegion library_region(const LauncherState& state) {
    const library::Version* selected = state.selected();
    return {
        .header = qt_line(header_line(state)),
        .offer_shown = state.offer.has_value(),
        .install_text = state.offer ? qt_line(install_line(*state.offer)) : QString(),
        .has_selection = selected != nullptr,
        .selected = selected ? widgets::version_look(*selected) : widgets::VersionLook(),
        .picker_meta = selected ? qt_line(picker_meta(*selected)) : QString(),
        .worlds_empty = state.worlds.empty(),
    };
}

PlayRegion play_region(const LauncherState& state) {
    // The label text and the busy flag come from one play_label call, so they always agree. A
    // missing status becomes an empty string.
    PlayLabel label = play_label(state);
    return {
        .label = qt_line(label.text),
        .busy = label.busy,
        .launch_count = static_cast<int>(state.launch_count),
        .status = qt_line(status_line(state).value_or(std::string())),
    };
}

NoticeRegion notice_region(const LauncherState& state) {
    // The "later" choice exists only for an Available update that is not required; a required game
    // version cannot be put off.
    const auto* available = std::get_if<Available>(&state.update);
    return {
        .has_notice = state.notice.has_value(),
        .text = state.notice ? qt_line(state.notice->text) : QString(),
        .colour = state.notice ? qt_colour(state.notice->colour) : QColor(),
        .relaunch =
            state.relaunch_version ? qt_line(relaunch_line(*state.relaunch_version)) : QString(),
        .offer = available ? qt_line(update::release_line(available->check)) : QString(),
        .later = available != nullptr && !state.update_required(),
        .downloading = state.downloading(),
    };
}

// Outside a download, the region is a default one: empty text and a fraction of zero.
ProgressRegion progress_region(const LauncherState& state) {
    const auto* downloading = std::get_if<Downloading>(&state.update);
    if (downloading == nullptr) {
        return {};
    }
    const update::Progress& progress = downloading->share->progress;
    // The loads are relaxed and made one after another, so done and total may be seen at slightly
    // different moments; they are only displayed.
    std::uint64_t done = progress.done.load(std::memory_order_relaxed);
    std::uint64_t total = progress.total.load(std::memory_order_relaxed);
    std::optional<std::chrono::milliseconds> retry_in;
    // A retry_at of zero means no retry is pending. Otherwise the wait is retry_at minus now on
    // the retry clock: 15000 against a now of 12000 gives 3000 ms. The result goes negative once
    // that moment has passed.
    if (std::int64_t at = progress.retry_at.load(std::memory_order_relaxed); at != 0) {
        retry_in =
            std::chrono::milliseconds(at - update::retry_clock_ms(update::RetryClock::now()));
    }
    return {qt_line(download_text(downloading->label, done, total, retry_in)),
            download_fraction(done, total)};
}

DialogRegion dialog_region(const LauncherState& state) {
    FeedLink link = feed_link(state.settings.feed);
    const auto* editing = std::get_if<Editing>(&state.dialog);
    // The menu counts as open only while a version is selected, so it never opens over an empty
    // list.
    return {
        .menu_open = state.menu_open && state.selected() != nullptr,
        .link_shown = feed_link_shown(state),
        .link_text = qt_line(link.text),
        .link_colour = qt_colour(link.colour),
        .kind = state.dialog.index(),
        .error = editing && editing->error ? qt_line(*editing->error) : QString(),
    };
}

ServerRegion server_region(const LauncherState& state) {
    const library::Version* selected = state.selected();
    // The card's rule gets the selected version's protocol, or nullopt when nothing is selected.
    core::status::CardBody body =
        core::status::card_body(state.server_state, state.settings.server,
                                selected ? selected->protocol : std::optional<std::string>());
    ServerRegion server{.dot = tone_colour(body.dot), .lines = {}};
    // The card's lines are copied in order, each one's tone mapped to its palette colour.
    for (const core::status::CardLine& line : body.lines) {
        server.lines.push_back({.text = qt_line(line.text),
                                .size = line.font_px,
                                .lines = line.max_lines,
                                .colour = tone_colour(line.tone)});
    }
    return server;
}

}  // namespace tessovar::app::launcher
