/*
 * Tests the JSON record layer: decode_record and encode_record for Version and State, the exact
 * text that is written back, the reader's error messages, and how read_json and write_json report
 * file failures. Decoding drops unknown keys and rejects a repeated key only where the record
 * reads it. It also rejects NUL bytes and skips a leading byte-order mark. Writing goes through a
 * sibling .tmp file that is then renamed, so a failed write leaves the old record in place and the
 * error names the file that failed. The platform constants make the expected texts match what the
 * system itself reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/json_io.hpp"
#include "library/records.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"
#ifdef _WIN32
#include "platform/win32_support.hpp"
#endif

namespace tessovar::library {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

#ifdef _WIN32
// Takes the system's own wording for a missing file, so the expected message in
// ReadErrorsCarryThePath matches what read_json reports on this platform.
const std::string kNoSuchFile =
    platform::error_text(platform::win32::error_of(ERROR_FILE_NOT_FOUND));
#else
const std::string kNoSuchFile = "No such file or directory";
#endif

// Encoding this record must give back exactly these bytes: two-space indentation, keys in this
// order, non-ASCII text as is, and a size equal to the largest u64 value, which must survive
// decoding and encoding without loss.
const char* const kFullVersion = R"({
  "id": "1.2.0",
  "channel": "beta",
  "date": "2026-11-30",
  "commit": "9f3c2ab",
  "title": "Ночь у костра",
  "notes": [
    "Новые блоки",
    "Факелы светят ярче"
  ],
  "run": "bin/game",
  "files": [
    {
      "path": "bin/game",
      "size": 18446744073709551615,
      "sha256": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
    }
  ],
  "protocol": "7"
})";

TEST(Records, VersionRoundTripsInTheExactLayout) {
    auto version = decode_record<Version>(kFullVersion);
    ASSERT_TRUE(version) << version.error();
    EXPECT_EQ(version->channel, Channel::Beta);
    EXPECT_EQ(version->files.at(0).size, 18446744073709551615ull);
    EXPECT_EQ(version->protocol, "7");
    auto text = encode_record(*version);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, kFullVersion);
}

// Input key order does not matter and the unknown key extra is dropped. When files and protocol
// are absent they stay absent on output, while a missing notes is written as an empty array.
TEST(Records, VersionWithoutOptionalKeysGainsOnlyEmptyNotes) {
    auto version = decode_record<Version>(
        R"({"title":"T","run":"g","commit":"","date":"d","channel":"dev","id":"1","extra":[1]})");
    ASSERT_TRUE(version) << version.error();
    EXPECT_TRUE(version->files.empty());
    EXPECT_FALSE(version->protocol);
    EXPECT_EQ(*encode_record(*version), R"({
  "id": "1",
  "channel": "dev",
  "date": "d",
  "commit": "",
  "title": "T",
  "notes": [],
  "run": "g"
})");
}

// The unknown theme key is dropped. A missing newest_played is written as null rather than left
// out.
TEST(Records, StateKeepsOnlyItsTwoKeys) {
    auto empty = decode_record<State>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, State{});

    auto partial = decode_record<State>(R"({"selected": "1.0", "theme": "dark"})");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->selected, "1.0");
    EXPECT_EQ(*encode_record(*partial),
              "{\n  \"selected\": \"1.0\",\n  \"newest_played\": null\n}");

    State full{"1.9", Played{"1.10", "2026-01-02"}};
    auto text = encode_record(full);
    EXPECT_EQ(*text, R"({
  "selected": "1.9",
  "newest_played": {
    "id": "1.10",
    "date": "2026-01-02"
  }
})");
    // The nested newest_played object must decode back to a State equal to the one encoded.
    EXPECT_EQ(*decode_record<State>(*text), full);
}

TEST(Records, ReaderErrorsNameTheProblem) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"id":"1","channel":"dev","date":"d","commit":"","run":"g"})",
         "missing field `title` at line 1 column 59"},
        {R"({"id":"1","channel":"alpha","date":"d","commit":"","title":"t","run":"g"})",
         "unknown variant `alpha`, expected one of `stable`, `beta`, `dev` at line 1 column 27"},
        {"{\n  \"id\": \"1\",\n  \"id\": \"2\"\n}", "duplicate field `id` at line 3 column 6"},
        {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {R"({"id":"1","channel":"dev","date":"d","commit":"","title":"t","run":"g",
            "files":[{"path":"a","size":-1,"sha256":"x"}]})",
         "invalid type: integer `-1`, expected u64 at line 2 column 42"},
        {"[]", "invalid type: sequence, expected struct Version at line 1 column 2"},
        {"{\"id\": tru}",
         "syntax error while parsing value - invalid literal; last read: '\"id\": tru}' "
         "at line 1 column 11"},
        {"{} {}",
         "syntax error while parsing value - unexpected '{'; expected end of input at "
         "line 1 column 4"},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or "
         "a literal at line 1 column 0"},
    };
    for (const Case& c : cases) {
        auto version = decode_record<Version>(c.text);
        // ASSERT stops the loop at the first text that decodes, so the cases after it go
        // unchecked.
        ASSERT_FALSE(version) << c.text;
        EXPECT_EQ(version.error(), c.message) << c.text;
    }
}

// A NUL byte ends no text early, and a byte-order mark before a record is skipped.
TEST(Records, NulBytesAreErrorsAndAByteOrderMarkIsSkipped) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"{\"id\":5}\0{\"x\":1}"sv, "invalid character NUL at line 1 column 9"sv},
        {"{\"id\":\"a\0b\"}"sv, "invalid character NUL at line 1 column 9"sv},
        {"{}\n\0"sv, "invalid character NUL at line 2 column 1"sv},
    };
    for (const auto& [text, message] : cases) {
        auto state = decode_record<State>(text);
        ASSERT_FALSE(state) << text;
        EXPECT_EQ(state.error(), message);
    }
    auto marked = decode_record<State>("\xEF\xBB\xBF{\"selected\": \"1.0\"}");
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_EQ(marked->selected, "1.0");
}

// A key the reader reads is an error when given twice; keys it ignores may repeat, at any depth.
TEST(Records, RepeatedKeysMatterOnlyWhereTheReaderReads) {
    // x repeats at the top level and y repeats inside it; neither belongs to State, so both
    // repeats pass.
    auto ignored =
        decode_record<State>("{\"selected\": \"1.0\", \"x\": 1, \"x\": {\"y\": 1, \"y\": 2}}");
    ASSERT_TRUE(ignored) << ignored.error();
    EXPECT_EQ(ignored->selected, "1.0");

    auto read =
        decode_record<State>("{\"x\": 1, \"x\": 2,\n \"selected\": \"1.0\", \"selected\": null}");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "duplicate field `selected` at line 2 column 30");
}

TEST(Records, DuplicateKeysAreCaughtInNestedObjectsOnly) {
    // newest_played is a record the reader reads field by field, so a repeated id inside it is
    // caught there as well.
    auto nested = decode_record<State>(R"({"newest_played": {"id": "1", "date": "a", "id": "2"}})");
    ASSERT_FALSE(nested);
    EXPECT_TRUE(nested.error().starts_with("duplicate field `id`"));
    // The same key in two sibling objects is fine.
    auto version = decode_record<Version>(R"({"id":"1","channel":"dev","date":"d","commit":"",
        "title":"t","run":"g","files":[{"path":"a","size":1,"sha256":"x"},
        {"path":"b","size":2,"sha256":"y"}]})");
    EXPECT_TRUE(version) << version.error();
}

TEST(Records, WriteReplacesTheFileWhole) {
    TempDir dir;
    auto path = dir / "launcher.json";
    // The second write replaces the first completely, and no .tmp file is left afterwards.
    ASSERT_TRUE(write_json(path, State{"a", std::nullopt}));
    ASSERT_TRUE(write_json(path, State{"b", std::nullopt}));
    EXPECT_EQ(read_text(path), "{\n  \"selected\": \"b\",\n  \"newest_played\": null\n}");
    EXPECT_FALSE(std::filesystem::exists(dir / "launcher.json.tmp"));
    auto back = read_json<State>(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->selected, "b");
}

TEST(Records, InvalidUtf8CannotBeWritten) {
    TempDir dir;
    // A byte that is not valid UTF-8 fails while encoding. The error has kind Json and the
    // record's path, and no temporary file remains.
    auto result = write_json(dir / "launcher.json", State{"\xFF", std::nullopt});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LibraryError::Kind::Json);
    EXPECT_EQ(result.error().path, dir / "launcher.json");
    EXPECT_FALSE(std::filesystem::exists(dir / "launcher.json.tmp"));
}

TEST(Records, ReadErrorsCarryThePath) {
    TempDir dir;
    auto missing = read_json<State>(dir / "none.json");
    ASSERT_FALSE(missing);
    // A missing file gives the path, a colon and the system text.
    EXPECT_EQ(missing.error().message(), (dir / "none.json").string() + ": " + kNoSuchFile);

    write_text(dir / "bad.json", "{\"selected\": 1}");
    auto bad = read_json<State>(dir / "bad.json");
    ASSERT_FALSE(bad);
    // A type error in the file is wrapped with the decoder's text; column 14 is where the value 1
    // starts.
    EXPECT_EQ(bad.error().message(), (dir / "bad.json").string() +
                                         ": испорчен JSON (invalid type: integer `1`, expected a "
                                         "string at line 1 column 14)");
}

#ifdef _WIN32
// The read-only attribute does not close a folder on Windows; another program holding the
// temporary file's name without sharing it keeps the record from being written.
TEST(Records, AHeldTemporaryFileNamesItAndKeepsTheOld) {
    TempDir dir;
    auto path = dir / "launcher.json";
    ASSERT_TRUE(write_json(path, State{"old", std::nullopt}));
    std::string before = read_text(path);
    write_text(dir / "launcher.json.tmp", "");
    // Share mode 0 keeps write_json from opening the .tmp name, so the error names the temporary
    // file with the sharing-violation text.
    platform::win32::Handle held(::CreateFileW((dir / "launcher.json.tmp").c_str(), GENERIC_READ, 0,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.ok());
    auto result = write_json(path, State{"new", std::nullopt});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              (dir / "launcher.json.tmp").string() + ": " +
                  platform::error_text(platform::win32::error_of(ERROR_SHARING_VIOLATION)));
    // The old record must be unchanged byte for byte after the failed write.
    EXPECT_EQ(read_text(path), before);
}
#else
TEST(Records, WriteIntoAReadOnlyFolderNamesTheTemporaryFileAndKeepsTheOld) {
    TempDir dir;
    auto folder = dir / "library";
    std::filesystem::create_directories(folder);
    auto path = folder / "launcher.json";
    ASSERT_TRUE(write_json(path, State{"old", std::nullopt}));
    std::string before = read_text(path);
    // Mode 0555 lets the folder be read but bars creating files in it. The write runs as an
    // unprivileged user because a privileged one can write there regardless of mode.
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    testing::give_to_unprivileged(dir.path());

    std::string message = testing::as_unprivileged([&] {
        auto result = write_json(path, State{"new", std::nullopt});
        return result ? std::string("written") : result.error().message();
    });
    EXPECT_EQ(message, (folder / "launcher.json.tmp").string() + ": Permission denied");
    EXPECT_EQ(read_text(path), before);
}
#endif

TEST(Records, FailedRenameNamesTheTarget) {
    TempDir dir;
    // A folder in the record's place cannot be replaced by a file.
    std::filesystem::create_directories(dir / "launcher.json" / "inside");
    // The rename onto a folder fails, and the error names launcher.json itself rather than its
    // .tmp file.
    auto result = write_json(dir / "launcher.json", State{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, LibraryError::Kind::Io);
    EXPECT_EQ(result.error().path, dir / "launcher.json");
}

TEST(Records, MessagesAreTheLibraryTexts) {
    std::filesystem::path file = "/lib/versions/1.json";
    // Paths are shown with the system's own separator.
    const std::string shown = platform::path_text(file);
    struct Case {
        LibraryError error;
        std::string text;
    };
    // Most messages start with the path as path_text shows it, then a colon. missing_game and
    // missing_object have no leading path, and io ends with the error code's own text.
    const Case cases[] = {
        {LibraryError::json(file, "x"), shown + ": испорчен JSON (x)"},
        {LibraryError::bad_name(file, "a b"), shown + ": недопустимое имя версии «a b»"},
        {LibraryError::run_outside(file, "../g"), shown + ": путь запуска ../g вне папки версии"},
        {LibraryError::missing_game("/lib/runtime/1/g"),
         "нет файла игры " + platform::path_text("/lib/runtime/1/g")},
        {LibraryError::bad_file(file, "a//b"), shown + ": недопустимая запись файла «a//b»"},
        {LibraryError::missing_object("ab"), "в хранилище нет объекта ab"},
        {LibraryError::misnamed(file, "1.3"), shown + ": файл назван не по версии «1.3»"},
        {LibraryError::io(file, std::make_error_code(std::errc::permission_denied)),
         shown + ": Permission denied"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
    }
}

}  // namespace
}  // namespace tessovar::library
