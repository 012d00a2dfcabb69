#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// What the benchmarks that open Qt Quick windows share: the baseline windows they measure the
// launcher's against, and the renderer's own words from a child's log.
namespace tessovar::bench {

// An empty window of the launcher's size and colour.
inline constexpr auto kEmptyWindow = R"(
import QtQuick
import QtQuick.Window

Window {
    width: 1120
    height: 700
    visible: true
    color: "#050716"
}
)";

// The cheapest window that still redraws every frame, as any animation makes it.
inline constexpr auto kPlainWindow = R"(
import QtQuick
import QtQuick.Window

Window {
    width: 1120
    height: 700
    visible: true
    color: "#050716"
    Rectangle {
        width: 40
        height: 40
        color: "white"
        NumberAnimation on x { from: 0; to: 1080; duration: 4000; loops: Animation.Infinite }
    }
}
)";

// The first line of a child's standard error that mentions `what` (from QSG_INFO), for the
// notes; empty when there is none.
std::string info_line(const std::filesystem::path& errors, std::string_view what);

}  // namespace tessovar::bench
