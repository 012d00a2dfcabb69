/*
 * Tests the single-line text field model: its key table, editing and selection actions, clipboard
 * use, input-method composition, UTF-16 offset conversion, and click and geometry lookups against
 * a remembered paint. Selections are checked as byte ranges (`Range`), while fields are set up
 * through `select_utf16` in UTF-16 units, so most cases also test the conversion between the two.
 * Table-driven suites run `apply` with a `FakeClipboard` and check the returned `Change` along
 * with the state it leaves. Geometry tests must call `remember_paint` before positions can be
 * looked up, because any edit or `set_text` drops the remembered line and bounds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/field/field_keys.hpp"
#include "app/src/field/field_model.hpp"

namespace tessovar::app::field {
namespace {

// Counts writes, so a test can tell "left alone" from "written with the same text".
class FakeClipboard : public Clipboard {
public:
    // `std::nullopt` stands for a clipboard holding no text; `read_text` hands it back unchanged.
    explicit FakeClipboard(std::optional<std::string> content) : content(std::move(content)) {}

    std::optional<std::string> read_text() override { return content; }
    // Each write stores the text and bumps `writes`, so rewriting the same text still counts as a
    // write.
    void write_text(std::string_view text) override {
        content = std::string(text);
        ++writes;
    }

    std::optional<std::string> content;
    // Lets a case that expects no write (writes 0) fail even when the content happens to match.
    int writes = 0;
};

// A field showing `text` with the selection from `anchor` to `caret`, in UTF-16 units.
FieldModel field_with(std::string_view text, std::size_t anchor, std::size_t caret) {
    // The constructor selects the whole text, so `select_utf16` is what sets the case's selection.
    // For example, `field_with("añb", 3, 3)` puts the caret at unit 3, which is byte 4, because ñ
    // is one unit but two bytes.
    FieldModel field(text, "placeholder");
    field.select_utf16(anchor, caret);
    return field;
}

// Checks both the order of `key_bindings()` and that `action_for_key` maps every listed key back
// to its own action.
TEST(FieldKeys, TwelveBindingsInTheirOrder) {
    struct Row {
        std::string_view key, action;
    };
    const std::vector<Row> expected = {
        {"backspace", "field::Backspace"},
        {"delete", "field::Delete"},
        {"left", "field::Left"},
        {"right", "field::Right"},
        {"shift-left", "field::SelectLeft"},
        {"shift-right", "field::SelectRight"},
        {"home", "field::Home"},
        {"end", "field::End"},
        {"ctrl-a", "field::SelectAll"},
        {"ctrl-v", "field::Paste"},
        {"ctrl-c", "field::Copy"},
        {"ctrl-x", "field::Cut"},
    };
    std::vector<Row> actual;
    for (const KeyBinding& binding : key_bindings()) {
        actual.push_back({binding.key, action_name(binding.action)});
        EXPECT_EQ(action_for_key(binding.key), binding.action);
    }
    // The size check is fatal, so the index loop below never reads past the end of `actual`.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].key, expected[i].key);
        EXPECT_EQ(actual[i].action, expected[i].action);
    }
    // Everything else goes on to the enclosing context.
    for (std::string_view other : {"enter", "escape", "up", "down", "ctrl-z", "shift-home", "a"}) {
        // An unbound key gives an empty result. This includes near misses such as "shift-home",
        // which has no entry even though "home" and "shift-left" do.
        EXPECT_FALSE(action_for_key(other)) << other;
    }
}

TEST(FieldModel, TypingReplacesTheWholeInitialText) {
    FieldModel field("abc", "https://example");
    EXPECT_EQ(field.selection(), (Range{0, 3}));
    EXPECT_FALSE(field.reversed());
    // With no range given, the text goes over the current selection, which here is all of "abc".
    // The caret ends up collapsed after the inserted text at byte 1.
    EXPECT_EQ(field.replace_text_in_range(std::nullopt, "x"), Change::Text);
    EXPECT_EQ(field.text(), "x");
    EXPECT_EQ(field.selection(), (Range{1, 1}));

    // "новый" is five two-byte letters, so the new full selection ends at byte 10, not 5.
    EXPECT_EQ(field.set_text("новый"), Change::Text);
    EXPECT_EQ(field.selection(), (Range{0, 10})) << "set_text selects the new text in bytes";
    EXPECT_EQ(field.placeholder(), "https://example");
}

// One action and the state it must leave.
struct Step {
    Action action;
    std::string_view text;
    // A byte range, always stored with start ≤ end; the direction is carried by `reversed`.
    Range selection;
    bool reversed = false;
    // The value `apply` must return; `Change::None` proves the action left both text and selection
    // alone.
    Change change;
};

struct ScriptCase {
    std::string_view name;
    std::string_view text;
    // The expected selections in `steps` are in bytes.
    std::size_t anchor, caret;  // UTF-16 units
    std::vector<Step> steps;
};

// Test listings name the case instead of dumping its bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class Actions : public testing::TestWithParam<ScriptCase> {};

TEST_P(Actions, LeaveTheExpectedTextAndSelection) {
    const ScriptCase& script = GetParam();
    FieldModel field = field_with(script.text, script.anchor, script.caret);
    // `apply` takes a clipboard for every action, so each script gets one whether or not it uses
    // it.
    FakeClipboard clipboard("clip");
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
        const Step& step = script.steps[i];
        // Tags each failure with the step index and action name, since several steps in one script
        // share the same expectations.
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << action_name(step.action));
        // Every step checks the return value and the full state, so it catches an action that
        // changes the field without reporting it, or the other way round.
        EXPECT_EQ(field.apply(step.action, clipboard), step.change);
        EXPECT_EQ(field.text(), step.text);
        EXPECT_EQ(field.selection(), step.selection);
        EXPECT_EQ(field.reversed(), step.reversed);
    }
}

// Each case is named after its `name` field. In LeftStepsByCharacters the caret at unit 3 (byte 4)
// moves to byte 3, then to 1 in one step across ñ, then to 0, and a further Left returns None. A
// Left or Right on the non-empty selection 1..3 collapses it to 1 or to 3 instead of moving one
// character. When SelectLeft crosses the anchor at 1, the range stays {0, 1} and `reversed`
// becomes true.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Actions,
    testing::Values(
        // ñ takes two bytes: the caret steps over it in one go.
        ScriptCase{"LeftStepsByCharacters",
                   "añb",
                   3,
                   3,
                   {{Action::Left, "añb", {3, 3}, false, Change::Selection},
                    {Action::Left, "añb", {1, 1}, false, Change::Selection},
                    {Action::Left, "añb", {0, 0}, false, Change::Selection},
                    {Action::Left, "añb", {0, 0}, false, Change::None}}},
        ScriptCase{"RightStepsByCharacters",
                   "añb",
                   0,
                   0,
                   {{Action::Right, "añb", {1, 1}, false, Change::Selection},
                    {Action::Right, "añb", {3, 3}, false, Change::Selection},
                    {Action::Right, "añb", {4, 4}, false, Change::Selection},
                    {Action::Right, "añb", {4, 4}, false, Change::None}}},
        ScriptCase{"SelectingBackPastTheAnchorReverses",
                   "abc",
                   1,
                   1,
                   {{Action::SelectRight, "abc", {1, 2}, false, Change::Selection},
                    {Action::SelectRight, "abc", {1, 3}, false, Change::Selection},
                    {Action::SelectLeft, "abc", {1, 2}, false, Change::Selection},
                    {Action::SelectLeft, "abc", {1, 1}, false, Change::Selection},
                    {Action::SelectLeft, "abc", {0, 1}, true, Change::Selection},
                    {Action::SelectLeft, "abc", {0, 1}, true, Change::None}}},
        ScriptCase{"LeftCollapsesToTheStart",
                   "abcd",
                   3,
                   1,
                   {{Action::Left, "abcd", {1, 1}, false, Change::Selection}}},
        ScriptCase{"RightCollapsesToTheEnd",
                   "abcd",
                   3,
                   1,
                   {{Action::Right, "abcd", {3, 3}, false, Change::Selection}}},
        ScriptCase{"HomeEndAndSelectAll",
                   "añb",
                   1,
                   1,
                   {{Action::End, "añb", {4, 4}, false, Change::Selection},
                    {Action::Home, "añb", {0, 0}, false, Change::Selection},
                    {Action::SelectAll, "añb", {0, 4}, false, Change::Selection}}},
        ScriptCase{"BackspaceAtTheStartChangesNothing",
                   "abc",
                   0,
                   0,
                   {{Action::Backspace, "abc", {0, 0}, false, Change::None}}},
        ScriptCase{"DeleteAtTheEndChangesNothing",
                   "abc",
                   3,
                   3,
                   {{Action::Delete, "abc", {3, 3}, false, Change::None}}},
        ScriptCase{"BackspaceAndDeleteTakeOneCharacter",
                   "añbc",
                   2,
                   2,
                   {{Action::Backspace, "abc", {1, 1}, false, Change::Text},
                    {Action::Delete, "ac", {1, 1}, false, Change::Text}}},
        ScriptCase{"BackspaceTakesTheSelection",
                   "abcd",
                   3,
                   1,
                   {{Action::Backspace, "ad", {1, 1}, false, Change::Text}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClipboardCase {
    std::string_view name;
    std::string_view text;
    std::size_t anchor, caret;
    Action action;
    std::optional<std::string> clipboard_before;
    std::string_view text_after;
    Range selection_after;
    std::optional<std::string> clipboard_after;
    // The number of `write_text` calls the action must make: 0 for paste and for copy or cut with
    // nothing selected.
    int writes;
};

void PrintTo(const ClipboardCase& c, std::ostream* os) {
    *os << c.name;
}

class ClipboardActions : public testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardActions, UseTheClipboardOnlyWithSomethingToMove) {
    const ClipboardCase& c = GetParam();
    FieldModel field = field_with(c.text, c.anchor, c.caret);
    FakeClipboard clipboard(c.clipboard_before);
    // The returned `Change` is not checked here; only text, selection and clipboard are.
    field.apply(c.action, clipboard);
    EXPECT_EQ(field.text(), c.text_after);
    EXPECT_EQ(field.selection(), c.selection_after);
    EXPECT_EQ(clipboard.content, c.clipboard_after);
    EXPECT_EQ(clipboard.writes, c.writes);
}

// For PasteDropsLineBreaks, "a\r\nb\n" loses every CR and LF and goes in as "ab" at byte 1, giving
// "xaby" with the caret at 3. CopyTakesTheSelection uses units 2..0, which are bytes 0..3 ("añ"),
// and keeps that selection. CutTakesAndRemovesTheSelection takes units 1..3, bytes 1..4 ("ñb"),
// and leaves "a" with the caret at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardActions,
    testing::Values(
        ClipboardCase{"PasteDropsLineBreaks",
                      "xy",
                      1,
                      1,
                      Action::Paste,
                      "a\r\nb\n",
                      "xaby",
                      {3, 3},
                      "a\r\nb\n",
                      0},
        ClipboardCase{
            "PasteReplacesTheSelection", "xyz", 0, 2, Action::Paste, "ё", "ёz", {2, 2}, "ё", 0},
        ClipboardCase{"PasteWithoutTextDoesNothing",
                      "xy",
                      0,
                      1,
                      Action::Paste,
                      std::nullopt,
                      "xy",
                      {0, 1},
                      std::nullopt,
                      0},
        ClipboardCase{"CopyWithoutSelectionLeavesTheClipboard",
                      "abc",
                      1,
                      1,
                      Action::Copy,
                      "keep",
                      "abc",
                      {1, 1},
                      "keep",
                      0},
        ClipboardCase{"CutWithoutSelectionLeavesTheClipboard",
                      "abc",
                      1,
                      1,
                      Action::Cut,
                      "keep",
                      "abc",
                      {1, 1},
                      "keep",
                      0},
        ClipboardCase{
            "CopyTakesTheSelection", "añb", 2, 0, Action::Copy, "keep", "añb", {0, 3}, "añ", 1},
        ClipboardCase{"CutTakesAndRemovesTheSelection",
                      "añb",
                      1,
                      3,
                      Action::Cut,
                      std::nullopt,
                      "a",
                      {1, 1},
                      "ñb",
                      1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldModel, CompositionIsReplacedByTheFinalCharacter) {
    FieldModel field = field_with("ab", 1, 1);
    // Marked text goes in at the caret. The second call replaces the marked "n" with "ni" instead
    // of inserting after it.
    field.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt);
    field.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt);
    EXPECT_EQ(field.text(), "anib");
    EXPECT_EQ(field.composing(), (Range{1, 3}));
    // All of "ni" is ASCII, so the composing range is the same in bytes and in UTF-16 units.
    EXPECT_EQ(field.composing_range(), (Utf16Range{1, 3}));
    EXPECT_EQ(field.selection(), (Range{3, 3}));

    // With no range given, the final text replaces the composing range, not the selection. "に"
    // takes three bytes, so the caret lands at 1 + 3 = 4.
    EXPECT_EQ(field.replace_text_in_range(std::nullopt, "に"), Change::Text);
    EXPECT_EQ(field.text(), "aにb");
    EXPECT_FALSE(field.composing());
    EXPECT_EQ(field.selection(), (Range{4, 4}));

    // A preedit with its own cursor, and one that is withdrawn.
    field.replace_and_mark_text_in_range(std::nullopt, "日本", Utf16Range{1, 1});
    EXPECT_EQ(field.composing(), (Range{4, 10}));
    EXPECT_EQ(field.selection(), (Range{7, 7}));
    // Empty marked text with no range removes the composition and puts the caret back where the
    // marked text began.
    field.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
    EXPECT_EQ(field.text(), "aにb");
    EXPECT_FALSE(field.composing());
    EXPECT_EQ(field.selection(), (Range{4, 4}));
}

// "x", ñ (2 bytes), 😀 (4 bytes, a surrogate pair), "y": characters start at bytes 0, 1, 3, 7.
constexpr std::string_view kWide = "xñ\U0001F600y";

TEST(FieldModel, Utf16OffsetsCountSurrogatePairs) {
    FieldModel field(kWide, "");
    struct Case {
        std::size_t bytes, units;
    };
    // The emoji counts as two units, so byte 7 maps to unit 4, not 3, and the end at byte 8 maps
    // to unit 5.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{7, 4}, Case{8, 5}}) {
        EXPECT_EQ(field.to_utf16(c.bytes), c.units);
        EXPECT_EQ(field.to_offset(c.units), c.bytes);
    }

    struct RangeCase {
        Utf16Range range;
        std::string_view text;
    };
    // `text_for_range` returns the empty string for any range it cannot map. That covers an
    // endpoint splitting the surrogate pair, a reversed range and a range past the end, as well as
    // a genuinely empty range.
    const RangeCase ranges[] = {
        {{0, 5}, kWide}, {{2, 4}, "\U0001F600"}, {{1, 2}, "ñ"},
        {{4, 4}, ""},    {{3, 4}, ""},  // starts inside the pair
        {{2, 3}, ""},                   // ends inside the pair
        {{4, 2}, ""},                   // out of order
        {{4, 6}, ""},                   // past the end
    };
    for (const RangeCase& c : ranges) {
        EXPECT_EQ(field.text_for_range(c.range), c.text) << c.range.start << ".." << c.range.end;
    }

    // Anchor unit 5 is byte 8 and caret unit 2 is byte 3. The stored range is ordered as {3, 8}
    // with `reversed` set, while `selected_range` reports the ordered units 2..5.
    field.select_utf16(5, 2);
    EXPECT_EQ(field.selection(), (Range{3, 8}));
    EXPECT_TRUE(field.reversed());
    EXPECT_EQ(field.selected_range(), (Utf16Range{2, 5}));

    // Replacing by UTF-16 range lands on the right bytes; the caret counts the new text.
    field.replace_text_in_range(Utf16Range{2, 4}, "\U0001F431\U0001F431");
    EXPECT_EQ(field.text(), "xñ\U0001F431\U0001F431y");
    EXPECT_EQ(field.selection(), (Range{11, 11}));
    EXPECT_EQ(field.selected_range(), (Utf16Range{6, 6}));
}

// A line of 10 px per UTF-16 unit, painted in a text box whose left edge is at x = 13.
constexpr Bounds kTextBox{13, 10, 200, 20};

// The closure maps a count of UTF-16 units to an x advance of 10 px per unit, so caret stops sit
// at exact multiples of 10 from the box's left edge.
ShapedLine monospaced(std::string_view text) {
    return ShapedLine(std::string(text),
                      [](std::size_t units) { return 10.0 * static_cast<double>(units); });
}

struct ClickCase {
    double x;
    std::size_t offset;
};

TEST(FieldModel, ClicksFindTheNearestCaretStopOfThePaintedLine) {
    FieldModel field("añbc", "");
    // The `bool` is the shift flag. With no paint remembered, a press can't be mapped to a
    // position and the caret goes to the end, byte 5.
    field.press(20, false);
    field.release();
    EXPECT_EQ(field.selection(), (Range{5, 5})) << "nothing painted yet: the end";

    field.remember_paint(monospaced(field.text()), kTextBox);
    // Characters start at x 13, 23, 33, 43 (bytes 0, 1, 3, 4); the line ends at 53. Past the
    // last character's start a click goes to the end, on either half of that character.
    const ClickCase cases[] = {{-40, 0},  {13, 0},   {18, 0},   {18.5, 1}, {30, 3}, {43, 4},
                               {43.1, 5}, {47.9, 5}, {48.1, 5}, {54, 5},   {900, 5}};
    // Each press and release collapses the selection and ends dragging. The midpoint 18 between
    // stops 13 and 23 goes left (byte 0), while 18.5 goes right (byte 1).
    for (ClickCase c : cases) {
        field.press(c.x, false);
        field.release();
        EXPECT_EQ(field.selection(), (Range{c.offset, c.offset})) << "x " << c.x;
        EXPECT_FALSE(field.dragging());
    }

    // A line of one character splits at its middle.
    FieldModel one("a", "");
    one.remember_paint(monospaced(one.text()), kTextBox);
    // The midpoint of the single character is 18: x 18 goes to 0 and 18.1 goes to 1.
    for (ClickCase c : {ClickCase{13, 0}, ClickCase{18, 0}, ClickCase{18.1, 1}, ClickCase{40, 1}}) {
        one.press(c.x, false);
        one.release();
        EXPECT_EQ(one.selection(), (Range{c.offset, c.offset})) << "one character, x " << c.x;
    }

    // Shift-press extends from the anchor, across it too.
    field.press(23, false);
    field.release();
    // 42 is nearer the stop at 43 (byte 4) than the one at 33, so the selection extends from
    // anchor 1 to 4.
    field.press(42, true);
    EXPECT_EQ(field.selection(), (Range{1, 4}));
    field.release();
    // x 10 is left of the box, so it clamps to byte 0 on the other side of anchor 1 and the range
    // becomes reversed.
    field.press(10, true);
    EXPECT_EQ(field.selection(), (Range{0, 1}));
    EXPECT_TRUE(field.reversed());
    field.release();

    // Dragging selects until the button is released, wherever that happens.
    field.press(23, false);
    // While the button is held, `drag_to` moves the caret and reports Selection.
    EXPECT_EQ(field.drag_to(42), Change::Selection);
    EXPECT_EQ(field.selection(), (Range{1, 4}));
    field.release();
    // After release, `drag_to` is ignored and returns None.
    EXPECT_EQ(field.drag_to(13), Change::None);
    EXPECT_EQ(field.selection(), (Range{1, 4}));
}

TEST(FieldModel, InputMethodGeometryComesFromTheLastPaint) {
    FieldModel field("abc", "");
    // Both geometry queries return nothing until a paint has been remembered.
    EXPECT_FALSE(field.bounds_for_range({1, 2}));
    EXPECT_FALSE(field.character_index_for_point(20, 15));

    field.remember_paint(monospaced("abc"), kTextBox);
    // Units 1..3 start at 13 + 10 = 23 and are 2 × 10 = 20 wide; the y and height come from the
    // text box.
    EXPECT_EQ(field.bounds_for_range({1, 3}), (Bounds{23, 10, 20, 20}));
    struct PointCase {
        double x, y;
        std::optional<std::size_t> index;
    };
    // The box is half-open: its left and top edges count and its right and bottom edges do not.
    // Inside it, a point gives the nearest caret stop, so x 29 is nearer 33 than 23 and gives
    // index 2.
    const PointCase points[] = {
        {29, 15, 2},
        {13, 10, 0},
        {212.9, 29.9, 3},
        {12.9, 15, std::nullopt},  // left of the box
        {213, 15, std::nullopt},   // at the right edge
        {20, 9.9, std::nullopt},   // above
        {20, 30, std::nullopt},    // at the bottom edge
    };
    for (const PointCase& p : points) {
        EXPECT_EQ(field.character_index_for_point(p.x, p.y), p.index) << p.x << ", " << p.y;
    }

    // After an edit the painted line is stale until the next paint.
    field.replace_text_in_range(std::nullopt, "d");
    EXPECT_FALSE(field.bounds_for_range({1, 2}));
    EXPECT_FALSE(field.character_index_for_point(29, 15));
    field.remember_paint(monospaced(field.text()), kTextBox);
    EXPECT_TRUE(field.bounds_for_range({1, 2}));

    // `set_text` also clears both remembered values.
    field.set_text("xyz");
    EXPECT_FALSE(field.last_line());
    EXPECT_FALSE(field.last_bounds());
}

TEST(FieldModel, AClickOnAnEmptyFieldPutsTheCaretAtZero) {
    FieldModel field("", "a long placeholder text");
    // Painting the placeholder keeps no line, so the click can't land inside the placeholder's
    // width.
    field.remember_paint(monospaced(field.placeholder()), kTextBox);
    EXPECT_FALSE(field.last_line()) << "the placeholder's layout is not kept";
    // With no line kept, even a click far to the right gives offset 0, the end of the empty text.
    field.press(150, false);
    EXPECT_EQ(field.selection(), (Range{0, 0}));
}

}  // namespace
}  // namespace tessovar::app::field
