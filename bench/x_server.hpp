#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// A private X server for the benchmarks that open windows, and a window manager on it when a
// figure needs one.
namespace tessovar::bench {

// Xvfb with one 1280x800x24 screen; it picks a free display number itself and tells it through
// a pipe. Stopped (SIGTERM, then waited for) when destroyed.
class XServer {
public:
    explicit XServer(const std::filesystem::path& log);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// twm on an X display: a small window manager that iconifies a window when the window asks for
// it (WM_CHANGE_STATE), which nothing does under Xvfb alone. Its configuration goes into
// `folder`. Stopped when destroyed.
class WindowManager {
public:
    // Nothing runs when twm is not installed or ends at once; `running` tells.
    WindowManager(const std::string& display, const std::filesystem::path& folder);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

}  // namespace tessovar::bench
