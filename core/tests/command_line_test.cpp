#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/command_line.hpp"

namespace tessovar::core {
namespace {

TEST(CommandLine, RootAndInstalledScans) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> root;
        bool installed;
    };
    const Case cases[] = {
        {{"launcher"}, std::nullopt, false},
        {{}, std::nullopt, false},
        {{"launcher", "--root"}, std::nullopt, false},
        {{"launcher", "--root", "/a", "--root", "/b"}, "/a", false},
        {{"launcher", "--installed", "--root", "/a"}, "/a", true},
        {{"launcher", "--root", "--installed"}, "--installed", true},
        {{"launcher", "--ROOT", "/a"}, std::nullopt, false},
        {{"launcher", "--root=/a"}, std::nullopt, false},
        {{"launcher", "--Installed", "--installed=1"}, std::nullopt, false},
        {{"--installed"}, std::nullopt, false},  // the program's own name is not an option
        {{"--root", "--root", "x"}, "x", false},
        {{"launcher", "other", "--root", "", "--installed"}, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root_option(c.args), c.root);
        EXPECT_EQ(installed_flag(c.args), c.installed);
    }
}

}  // namespace
}  // namespace tessovar::core
