#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessovar::testing {

// A fresh folder under the system's temp folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets (or unsets, with nothing) an environment variable and restores it at the end.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

void write_text(const std::filesystem::path& path, std::string_view text);

// Every path under `root` (relative to it) with the content of each file, to compare a tree
// before and after; entries of folders named `skip` are left out.
std::map<std::string, std::string> snapshot_tree(const std::filesystem::path& root,
                                                 std::string_view skip = {});
std::string read_text(const std::filesystem::path& path);
// The names of the entries directly in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

#ifndef _WIN32
// What a forked child of `in_child` ended with.
struct ChildResult {
    int status = -1;   // its exit status; -1 when a signal ended it
    std::string text;  // what `work` returned
};

// Forks a child that runs `prepare` and then `work`, and waits for it. `prepare` returns 0 to go
// on, or the exit status the child ends with before `work` runs. Throws when no child can start.
ChildResult in_child(const std::function<int()>& prepare, const std::function<std::string()>& work);

#endif

// Runs `work` without root's right to ignore permissions (in a child as the user "nobody" when
// the tests run as root, which CI does; on Windows, as it is), and returns the text it produced.
// Files the child must reach should first be handed over with `give_to_unprivileged`.
std::string as_unprivileged(const std::function<std::string()>& work);

// Makes `path` and everything under it owned by the user `as_unprivileged` runs as.
void give_to_unprivileged(const std::filesystem::path& path);

}  // namespace tessovar::testing
