/*
 * Checks the display rules behind the widgets without any Qt window: version numbers cut from ids,
 * meta lines, channel icons, note lines, fill clamping and notice border alpha. Most checks are
 * parameterised suites, where each table row runs through one shared assertion, so adding a case
 * means adding a row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/src/widgets/rules.hpp"

namespace tessovar::app::widgets {
namespace {

using library::Channel;
using library::Version;

struct NumberCase {
    std::string_view id;
    std::string_view number;
};

class VersionNumber : public testing::TestWithParam<NumberCase> {};

// The id is cut at whichever of '-' or '+' comes first. "1.4.2+7-beta" stops at '+' and gives
// "1.4.2", while an id with neither, such as "snapshot", comes back whole.
TEST_P(VersionNumber, StopsAtTheFirstDashOrPlus) {
    EXPECT_EQ(version_number(GetParam().id), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, VersionNumber,
    testing::Values(NumberCase{"1.4.2-beta+7", "1.4.2"}, NumberCase{"1.4.2+7-beta", "1.4.2"},
                    NumberCase{"2.0-rc1", "2.0"}, NumberCase{"0.9+build.5", "0.9"},
                    NumberCase{"1.4.2", "1.4.2"}, NumberCase{"snapshot", "snapshot"}));

struct MetaCase {
    std::string_view name;
    Version version;
    std::string_view line;
};

class MetaLine : public testing::TestWithParam<MetaCase> {};

// The commit is appended only when the id does not already contain it. "1.5.0-beta+a1b2c3d" shows
// no second hash, and an empty commit leaves no trailing separator.
TEST_P(MetaLine, JoinsThePartsWithMiddleDots) {
    EXPECT_EQ(meta_line(GetParam().version), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, MetaLine,
    testing::Values(
        MetaCase{
            "CommitApart",
            {.id = "1.4.2", .channel = Channel::Stable, .date = "2025-03-01", .commit = "a1b2c3d"},
            "1.4.2 · stable · 2025-03-01 · a1b2c3d"},
        MetaCase{"CommitInsideId",
                 {.id = "1.5.0-beta+a1b2c3d",
                  .channel = Channel::Beta,
                  .date = "2025-04-02",
                  .commit = "a1b2c3d"},
                 "1.5.0-beta+a1b2c3d · beta · 2025-04-02"},
        MetaCase{"NoCommit",
                 {.id = "1.6.0-dev", .channel = Channel::Dev, .date = "2025-05-03", .commit = ""},
                 "1.6.0-dev · dev · 2025-05-03"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelIcon, NamesOneBlockPerChannel) {
    EXPECT_EQ(channel_icon(Channel::Stable), "cube_grass");
    EXPECT_EQ(channel_icon(Channel::Beta), "cube_gold");
    EXPECT_EQ(channel_icon(Channel::Dev), "cube_bench");
}

// Only the first three notes are kept, and icons follow a fixed order starting with torch, pick,
// apple. One note gets the torch, and no notes gives an empty list.
TEST(NoteLines, ShowsTheFirstThreeNotesWithCyclingIcons) {
    std::vector<std::string> five = {"Костры", "Кирки", "Яблоки", "Слитки", "Факелы"};
    EXPECT_EQ(note_lines(five),
              (std::vector<NoteLine>{
                  {"item_torch", "Костры"}, {"item_pick", "Кирки"}, {"item_apple", "Яблоки"}}));
    EXPECT_EQ(note_lines({"Одна"}), (std::vector<NoteLine>{{"item_torch", "Одна"}}));
    EXPECT_TRUE(note_lines({}).empty());
}

struct FractionCase {
    double fraction;
    double drawn;
};

class ClampFraction : public testing::TestWithParam<FractionCase> {};

// Out-of-range input is held to the 0 to 1 track. Infinity draws as full, and NaN draws as empty,
// so a NaN never reaches the drawn fill.
TEST_P(ClampFraction, HoldsTheFillInsideTheTrack) {
    EXPECT_DOUBLE_EQ(clamp_fraction(GetParam().fraction), GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Fractions, ClampFraction,
    testing::Values(FractionCase{-0.2, 0.0}, FractionCase{0.0, 0.0}, FractionCase{0.4, 0.4},
                    FractionCase{1.0, 1.0}, FractionCase{1.5, 1.0},
                    FractionCase{std::numeric_limits<double>::infinity(), 1.0},
                    FractionCase{std::numeric_limits<double>::quiet_NaN(), 0.0}));

// Only the alpha changes: it becomes 40 percent of the accent's alpha, so 100 becomes 40. The
// palette cases expect 102, which is 40 percent of a full 255.
TEST(NoticeBorder, KeepsTheAccentAtFortyPercentOfItsAlpha) {
    EXPECT_EQ(notice_border(palette::kSuccess), rgb(0x6FBF5A, 102));
    EXPECT_EQ(notice_border(palette::kError), rgb(0xE0796B, 102));
    EXPECT_EQ(notice_border(rgb(0xFFC35A, 100)), rgb(0xFFC35A, 40));
}

}  // namespace
}  // namespace tessovar::app::widgets
