/*
 * Opens the library at root and sums it up as a view for display: whether it opened, how many
 * versions it lists, one error line, and advice when it holds no versions. The first failure ends
 * the reading early.
 */
#include "app/src/launcher/library_view.hpp"

#include <fmt/format.h>

#include "library/library.hpp"
#include "library/versions.hpp"

namespace tessovar::app::launcher {

LibraryView read_library(const std::string& root) {
    LibraryView view;
    auto library = library::Library::open(root);
    if (!library) {
        view.error = fmt::format("Папка лаунчера недоступна: {}", library.error().message());
        return view;
    }
    view.opened = true;
    auto list = library::list_versions(library->root);
    if (!list) {
        view.error = fmt::format("Список версий не прочитан: {}", list.error().message());
        return view;
    }
    view.version_count = list->versions.size();
    // Only the first unreadable file is named, with a count of the rest. Three errors show the
    // first message and a suffix counting 2.
    if (!list->errors.empty()) {
        std::string more = list->errors.size() == 1
                               ? std::string()
                               : fmt::format(" и ещё {}", list->errors.size() - 1);
        view.error = fmt::format("Не прочитан файл версии: {}{}", list->errors.front().message(),
                                 more);
    }
    // Advice appears only when no error is shown, since an empty list may come from files that
    // failed to read.
    if (list->versions.empty() && !view.error) {
        view.advice = fmt::format("Версий пока нет. Собери игру и добавь её: {}", kAddCommand);
    }
    return view;
}

}  // namespace tessovar::app::launcher
