#pragma once

#include <string>
#include <string_view>

#include "library/activity_log.hpp"
#include "update/download.hpp"
#include "update/manifest.hpp"

namespace tessovar::update {

// What the launcher and the tool write to the data folder's log about updates, in one place.

// A check of `feed` that found `check`.
std::string check_event(std::string_view feed, const UpdateCheck& check);

// The subject of an installation run's line: what `check` has it fetch (the launcher build
// only when `with_launcher`, since without the running file it is not fetched).
std::string download_subject(const UpdateCheck& check, bool with_launcher);

// What an installation run put in place: the game version, then the launcher build.
void log_installed(const library::ActivityLog& log, const InstallResult& result);

}  // namespace tessovar::update
