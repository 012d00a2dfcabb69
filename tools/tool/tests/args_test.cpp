/*
 * Checks how Args splits raw command-line words into options with values, declared flags and
 * positionals, and the error texts it gives.
 */
#include <gtest/gtest.h>

#include "tools/tool/args.hpp"

namespace tessovar::tool {
namespace {

TEST(Args, OptionsFlagsAndPositionals) {
    std::vector<std::string> raw{"build", "--id", "1.0", "--json", "--note", "a", "--note", "b"};
    // Only --json is declared a flag, so --id and --note each take the next word. Repeating --note
    // collects both values, and build stays positional.
    auto args = Args::parse(raw, {"--json"});
    ASSERT_TRUE(args);
    EXPECT_EQ(args->value("--id"), "1.0");
    EXPECT_TRUE(args->flag("--json"));
    EXPECT_EQ(args->values("--note"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(args->positional(), (std::vector<std::string>{"build"}));
    EXPECT_EQ(args->required("--root").error(), "нужен --root");
    EXPECT_TRUE(args->only({"--id", "--note"}));
    EXPECT_EQ(args->only({"--id"}).error(), "неизвестный параметр --note");
}

TEST(Args, AnOptionWithoutItsValueFails) {
    std::vector<std::string> raw{"--root"};
    EXPECT_EQ(Args::parse(raw, {}).error(), "после --root нужно значение");
}

}  // namespace
}  // namespace tessovar::tool
