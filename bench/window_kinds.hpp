#pragma once

#include <optional>
#include <span>
#include <string_view>

// The windows the Qt benchmarks measure, each in a process of its own (the benchmark program
// started again), which the window's name on its command line tells what to show.
namespace tessovar::bench {

enum class WindowKind {
    // The scene benchmark's, each measured for its frames and CPU.
    Scene,  // the night scene alone
    Plain,  // a window with one small endless animation
    Cards,  // the scene with the launcher's cards over it
    // The launcher benchmark's.
    Probe,              // says which renderer the launcher chooses here, then ends
    LauncherStart,      // the launcher, until its first frame is on screen
    EmptyStart,         // an empty Qt Quick window, until its first frame
    LauncherIdle,       // the launcher left alone
    PlainIdle,          // a window with one small endless animation
    EmptyIdle,          // an empty window left alone
    LauncherMinimised,  // the launcher, minimised (or hidden) after the warm-up
    LauncherJobs,       // the launcher driven through a check, a download and launches
};

struct WindowName {
    WindowKind kind;
    const char* name;
};

// Every window with its name.
inline constexpr WindowName kWindowNames[] = {
    {WindowKind::Scene, "scene"},
    {WindowKind::Plain, "plain"},
    {WindowKind::Cards, "cards"},
    {WindowKind::Probe, "probe"},
    {WindowKind::LauncherStart, "launcher-start"},
    {WindowKind::EmptyStart, "empty-start"},
    {WindowKind::LauncherIdle, "launcher-idle"},
    {WindowKind::PlainIdle, "plain-idle"},
    {WindowKind::EmptyIdle, "empty-idle"},
    {WindowKind::LauncherMinimised, "launcher-minimised"},
    {WindowKind::LauncherJobs, "launcher-jobs"},
};

const char* window_name(WindowKind kind);

// The window of that name among `kinds` (one benchmark's), if there is one.
std::optional<WindowKind> window_kind(std::string_view name, std::span<const WindowKind> kinds);

}  // namespace tessovar::bench
