#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>

#include <filesystem>
#include <optional>
#include <string>

#include "core/defaults.hpp"
#include "core/settings.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"
#ifdef _WIN32
#include "platform/win32_support.hpp"
#endif

namespace tessovar::core {
namespace {

using library::Channel;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

#ifdef _WIN32
std::string system_text(DWORD code) {
    return platform::error_text(platform::win32::error_of(code));
}
// Windows refuses to open a folder for writing as it refuses any other forbidden access.
const std::string kIsAFolder = system_text(ERROR_ACCESS_DENIED);
#else
const std::string kIsAFolder = "Is a directory";
#endif

const std::string kNoHost =
    "После https:// нужен адрес сервера, например " + std::string(kBuiltinFeedHost);
const std::string kLinkToFile =
    "Это ссылка на файл, а нужен адрес сервера, например " + std::string(kBuiltinFeedHost);
const std::string kLinkWithServer = "Это ссылка на файл, а нужен адрес сервера: ";
const std::string kPlainHttp =
    "Нужен адрес с https:// — без шифрования обновления можно перехватить";
const std::string kNoScheme = "Адрес начинается с https://";
const std::string kHasSpaces = "В адресе не должно быть пробелов";
const std::string kTooLong = "Слишком длинный адрес";
const std::string kDevRefused = "канал dev не выкладывается: нужен stable или beta";

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// --- the typed address ---------------------------------------------------------------------

TEST(ValidateFeedAddress, AcceptedAddressesComeBackNormalised) {
    struct Case {
        std::string typed, saved;
    };
    // Two-byte letters show that the limit counts characters, not bytes.
    const std::string path300 = "https://example.com/" + repeat("я", 280);
    const Case cases[] = {
        {std::string(kBuiltinFeed), std::string(kBuiltinFeed)},
        {"  https://mirror.example.org/updates///  ", "https://mirror.example.org/updates"},
        {"\u3000\thttps://mirror.example.org\u00A0\n", "https://mirror.example.org"},
        {"HTTPS://Mirror.Example.ORG/Path", "https://Mirror.Example.ORG/Path"},
        {"https://localhost", "https://localhost"},
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"HtTp://LOCALHOST:8080/Feed/", "http://LOCALHOST:8080/Feed"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://mirror.example.org:8443/a/b", "https://mirror.example.org:8443/a/b"},
        {"https://192.168.0.10", "https://192.168.0.10"},
        // The product word needs a slash on both sides; the trailing one is trimmed first.
        {"https://example.com/tessovar/", "https://example.com/tessovar"},
        {"https://tessovar.example.com/feed.json.d", "https://tessovar.example.com/feed.json.d"},
        {path300, path300},
        {path300 + "//", path300},
    };
    for (const Case& c : cases) {
        auto result = validate_feed_address(c.typed);
        ASSERT_TRUE(result) << c.typed << " -> " << result.error().message();
        EXPECT_EQ(*result, c.saved) << c.typed;
    }
}

TEST(ValidateFeedAddress, EachRuleHasItsMessage) {
    struct Case {
        std::string typed, message;
    };
    const Case cases[] = {
        {"https://example.com/" + repeat("я", 281), kTooLong},
        {"https://exa mple.com", kHasSpaces},
        {"https://example.com/a\tb", kHasSpaces},
        {"https://example.com\u00A0/a", kHasSpaces},
        {"https://example.com/a\u2028b", kHasSpaces},
        {"https://example.com/a\u3000b", kHasSpaces},
        {"https://example.com/a\u0085b", kHasSpaces},
        {"https://example.com/ /", kHasSpaces},  // the space is left at the end once "/" goes
        {"", kNoScheme},
        {" \t\n ", kNoScheme},
        {"///", kNoScheme},
        {"example.com", kNoScheme},
        {"ftp://example.com", kNoScheme},
        {"https:/example.com", kNoScheme},
        {"https://", kNoScheme},  // trimming the trailing "/" takes the scheme's own slashes
        {"https:///updates", kNoHost},
        {"https://:8443", kNoHost},
        {"https://updates", kNoHost},
        {"https://user@example.com", kNoHost},
        {"https://example.com/feed?channel=beta", kNoHost},
        {"https://example.com?", kNoHost},
        {"https://example.com/#top", kNoHost},
        {"http://example.com", kPlainHttp},
        {"http://localhost.example.com:8080", kPlainHttp},
        {"http://127.0.0.2", kPlainHttp},
        {"https://cdn.example.com/Tessovar/stable/manifest.json",
         kLinkWithServer + "https://cdn.example.com"},
        {"HTTPS://Cdn.Example.com/mirror/TESSOVAR/beta",
         kLinkWithServer + "HTTPS://Cdn.Example.com/mirror"},
        {"https://example.com/stable/manifest.json", kLinkToFile},
        {"https://example.com/MANIFEST.JSON///", kLinkToFile},
    };
    for (const Case& c : cases) {
        auto result = validate_feed_address(c.typed);
        ASSERT_FALSE(result) << c.typed << " -> " << *result;
        EXPECT_EQ(result.error().message(), c.message) << c.typed;
    }
}

// Several rules fail at once: the earliest one speaks.
TEST(ValidateFeedAddress, TheFirstFailingRuleDecides) {
    struct Case {
        std::string typed, message;
    };
    const Case cases[] = {
        {"no scheme and spaces " + repeat("x", 280), kTooLong},
        {"example .com", kHasSpaces},
        {"http://updates", kNoHost},
        {"http://user@localhost", kNoHost},
        {"http://example.com/tessovar/manifest.json", kPlainHttp},
        {"https://example.com/tessovar/manifest.json", kLinkWithServer + "https://example.com"},
    };
    for (const Case& c : cases) {
        auto result = validate_feed_address(c.typed);
        ASSERT_FALSE(result) << c.typed;
        EXPECT_EQ(result.error().message(), c.message) << c.typed;
    }
}

// --- reading launcher.cfg ------------------------------------------------------------------

// The warning as the screen shows it.
std::optional<std::string> warning_text(const LoadedSettings& loaded) {
    return loaded.warning ? std::optional(loaded.warning->message()) : std::nullopt;
}

std::string fallback(const fs::path& dir, std::string_view why) {
    return (dir / "launcher.cfg").string() + ": " + std::string(why) + ". Беру вшитые настройки";
}

TEST(LoadSettings, TheFileOverridesWhatItNames) {
    struct Case {
        std::string text;
        Settings settings;
    };
    const Settings builtin = builtin_settings();
    const Case cases[] = {
        {R"({"feed": "http://mirror.example.org/", "channel": "beta", "server": "friends.example"})",
         // A hand-edited address is trusted as written.
         {"http://mirror.example.org/", "friends.example", Channel::Beta}},
        {R"({"channel": "stable"})", builtin},
        {R"({"server": "10.0.0.5:26666"})",
         {std::string(kBuiltinFeed), "10.0.0.5:26666", Channel::Stable}},
        {R"({"feed": null, "channel": null, "server": null})", builtin},
        {"{}", builtin},
        {R"({"theme": "dark", "window": {"x": 1, "y": [2, 3]}})", builtin},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "launcher.cfg", c.text);
        LoadedSettings loaded = load_settings(dir.path());
        EXPECT_EQ(loaded.settings, c.settings) << c.text;
        EXPECT_EQ(warning_text(loaded), std::nullopt) << c.text;
    }
}

TEST(LoadSettings, WithoutAFileTheBuiltInValuesAreUsedSilently) {
    TempDir dir;
    LoadedSettings loaded = load_settings(dir.path());
    EXPECT_EQ(loaded.settings,
              (Settings{"https://updates.tessovar.games", "play.tessovar.games", Channel::Stable}));
    EXPECT_EQ(warning_text(loaded), std::nullopt);
    EXPECT_EQ(warning_text(load_settings(dir / "no-such-folder")), std::nullopt);
}

TEST(LoadSettings, AnUnusableFileGivesTheBuiltInValuesAndAWarning) {
    struct Case {
        std::string text, why;
    };
    const Case cases[] = {
        {R"({"feed": "https://mirror.example.org", "channel": "dev"})", kDevRefused},
        {R"({"feed": "https://mirror.example.org", "channel": "alpha"})",
         "unknown variant `alpha`, expected one of `stable`, `beta`, `dev` at line 1 column 57"},
        {R"({"feed": 5})", "invalid type: integer `5`, expected a string at line 1 column 10"},
        {R"({"channel": ["beta"]})",
         "invalid type: sequence, expected a string at line 1 column 20"},
        {R"({"server": true})",
         "invalid type: boolean `true`, expected a string at line 1 column 15"},
        {"{\n  \"feed\": \"https://a.example\",\n  \"feed\": \"https://b.example\"\n}",
         "duplicate field `feed` at line 3 column 8"},
        {"[]", "invalid type: sequence, expected struct Overrides at line 1 column 2"},
        {"{\"x\": 1,\n \"server\": \"a\", \"server\": \"b\"}",
         "duplicate field `server` at line 2 column 24"},
        {"{\"feed\": \"https://a.example\",}",
         "syntax error while parsing object key - unexpected '}'; expected string literal at "
         "line 1 column 30"},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or "
         "a literal at line 1 column 0"},
        {"{\"server\": \"caf\xE9\"}", "stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "launcher.cfg", c.text);
        LoadedSettings loaded = load_settings(dir.path());
        EXPECT_EQ(loaded.settings, builtin_settings()) << c.text;
        EXPECT_EQ(warning_text(loaded), fallback(dir.path(), c.why)) << c.text;
    }
}

// A feed that carries a user name or password would be written to launcher.log and into error
// messages: the file is refused as a file with a bad channel is (the launcher opens with the
// built-in settings and says why, the file stays as it is), with the typed address's message.
// An "@" past the server's name is no credential, and a hand-edited address is trusted.
TEST(LoadSettings, AFeedWithCredentialsGivesTheBuiltInValuesAndAWarning) {
    const std::string refused[] = {
        "https://user:token@updates.example.org",
        "https://token@updates.example.org/",
        "HTTPS://user:p%40ss@updates.example.org:8443/path",
        "  https://user:token@updates.example.org  ",
        "http://user:token@127.0.0.1:8080",
        "https:///user:token@updates.example.org",
        "https:\\\\user:token@updates.example.org",
        "user:token@updates.example.org/",
        "token@updates.example.org",
        "https://updates.example.org@evil.example.org",
    };
    for (const std::string& feed : refused) {
        TempDir dir;
        const std::string text = R"({"feed": ")" + feed + R"(", "channel": "beta"})";
        write_text(dir / "launcher.cfg", text);
        LoadedSettings loaded = load_settings(dir.path());
        EXPECT_EQ(loaded.settings, builtin_settings()) << feed;
        EXPECT_EQ(warning_text(loaded), fallback(dir.path(), kNoHost)) << feed;
        EXPECT_EQ(read_text(dir / "launcher.cfg"), text);
        auto plain = refuse_credentials(feed);
        ASSERT_FALSE(plain) << feed;
        EXPECT_EQ(plain.error().message(), kNoHost) << feed;
    }
    const std::string kept[] = {
        "https://updates.example.org/builds@2026",
        "https://updates.example.org?by=a@b",
        "https://updates.example.org:8443#me@here",
        "http://mirror.example.org",
    };
    for (const std::string& feed : kept) {
        TempDir dir;
        write_text(dir / "launcher.cfg", R"({"feed": ")" + feed + R"("})");
        LoadedSettings loaded = load_settings(dir.path());
        EXPECT_EQ(warning_text(loaded), std::nullopt) << feed;
        EXPECT_EQ(loaded.settings.feed, feed);
        EXPECT_TRUE(refuse_credentials(feed)) << feed;
    }
}

// The address dialog mends such a file: a saved address, or the built-in one, takes its place.
TEST(SaveFeed, ASavedAddressReplacesAFeedWithCredentials) {
    for (std::optional<std::string> address :
         {std::optional<std::string>("https://mirror.example.org"), std::optional<std::string>()}) {
        TempDir dir;
        write_text(dir / "launcher.cfg",
                   R"({"feed": "https://user:token@updates.example.org", "channel": "beta"})");
        std::string feed = std::string(kBuiltinFeed);
        ASSERT_TRUE(save_feed(feed, dir.path(), address));
        LoadedSettings loaded = load_settings(dir.path());
        EXPECT_EQ(warning_text(loaded), std::nullopt);
        EXPECT_EQ(loaded.settings, (Settings{address.value_or(std::string(kBuiltinFeed)),
                                             std::string(kBuiltinServer), Channel::Beta}));
        EXPECT_EQ(read_text(dir / "launcher.cfg").find("token"), std::string::npos);
    }
}

TEST(LoadSettings, OnlyASmallRegularFileIsRead) {
    // A FIFO would block the start for ever; a huge file would be held in memory whole.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string why;
    };
    const Case cases[] = {
#ifndef _WIN32
        // Windows keeps named pipes out of folders.
        {"fifo", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
         "это не обычный файл"},
#endif
        {"2 MiB", [](const fs::path& file) { write_text(file, std::string(2 << 20, ' ')); },
         "файл больше 1 МиБ"},
        {"1 MiB and a byte",
         [](const fs::path& file) { write_text(file, "{}" + std::string((1 << 20) - 1, ' ')); },
         "файл больше 1 МиБ"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        c.make(dir / "launcher.cfg");
        LoadedSettings loaded = load_settings(dir.path());
        EXPECT_EQ(loaded.settings, builtin_settings()) << c.name;
        EXPECT_EQ(warning_text(loaded), fallback(dir.path(), c.why)) << c.name;

        std::string feed = "https://mirror.example.org";
        auto saved = save_feed(feed, dir.path(), std::string("https://other.example.org"));
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error().message(), (dir / "launcher.cfg").string() + ": " + c.why)
            << c.name;
    }
    // Exactly 1 MiB is still read.
    TempDir dir;
    write_text(dir / "launcher.cfg", R"({"channel": "beta"})" + std::string((1 << 20) - 19, ' '));
    EXPECT_EQ(load_settings(dir.path()).settings.channel, Channel::Beta);
}

TEST(LoadSettings, ASystemErrorIsNamedInTheWarning) {
    TempDir dir;
    fs::create_directories(dir / "launcher.cfg");
    LoadedSettings loaded = load_settings(dir.path());
    EXPECT_EQ(loaded.settings, builtin_settings());
    EXPECT_EQ(warning_text(loaded), fallback(dir.path(), "Is a directory"));
}

#ifdef _WIN32
// Windows has no unreadable mode: a file another program holds without sharing is the case.
TEST(LoadSettings, AFileHeldByAnotherProgramGivesAWarning) {
    TempDir dir;
    write_text(dir / "launcher.cfg", R"({"channel": "beta"})");
    platform::win32::Handle held(::CreateFileW((dir / "launcher.cfg").c_str(), GENERIC_READ, 0,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.ok());
    LoadedSettings loaded = load_settings(dir.path());
    EXPECT_EQ(loaded.settings, builtin_settings());
    EXPECT_EQ(warning_text(loaded), fallback(dir.path(), system_text(ERROR_SHARING_VIOLATION)));
}
#else
TEST(LoadSettings, AnUnreadableFileGivesAWarning) {
    TempDir dir;
    write_text(dir / "launcher.cfg", R"({"channel": "beta"})");
    fs::permissions(dir / "launcher.cfg", fs::perms::none);
    testing::give_to_unprivileged(dir.path());
    std::string warning = testing::as_unprivileged([&] {
        LoadedSettings loaded = load_settings(dir.path());
        return loaded.settings == builtin_settings() ? warning_text(loaded).value_or("no warning")
                                                     : std::string("file values used");
    });
    EXPECT_EQ(warning, fallback(dir.path(), "Permission denied"));
}
#endif

// --- writing launcher.cfg ------------------------------------------------------------------

TEST(SaveFeed, WithoutAFileOnlyTheFeedIsWritten) {
    struct Case {
        std::optional<std::string> new_feed;
        std::string text, feed;
    };
    const Case cases[] = {
        {"https://mirror.example.org", "{\n  \"feed\": \"https://mirror.example.org\"\n}",
         "https://mirror.example.org"},
        // Going back to the built-in address leaves nothing pinned.
        {std::nullopt, "{}", std::string(kBuiltinFeed)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string feed = "https://old.example.org";
        ASSERT_TRUE(save_feed(feed, dir.path(), c.new_feed));
        EXPECT_EQ(read_text(dir / "launcher.cfg"), c.text);
        EXPECT_EQ(feed, c.feed);
        EXPECT_FALSE(fs::exists(dir / "launcher.cfg.part"));
    }
}

TEST(SaveFeed, OtherKeysKeepTheirPlaces) {
    struct Case {
        std::string before;
        std::optional<std::string> new_feed;
        std::string after;
    };
    const Case cases[] = {
        // An existing "feed" keeps its position.
        {R"({"channel": "beta", "feed": "https://old.example", "server": "s"})",
         "https://new.example", R"({
  "channel": "beta",
  "feed": "https://new.example",
  "server": "s"
})"},
        // A new "feed" goes after the keys already there.
        {R"({"server": "s", "channel": "stable"})", "https://new.example", R"({
  "server": "s",
  "channel": "stable",
  "feed": "https://new.example"
})"},
        // A removed "feed" is taken over by the last entry.
        {R"({"feed": "x", "server": "s", "channel": "beta", "note": "n"})", std::nullopt, R"({
  "note": "n",
  "server": "s",
  "channel": "beta"
})"},
        {R"({"server": "s", "feed": "x"})", std::nullopt, "{\n  \"server\": \"s\"\n}"},
        {R"({"feed": "x"})", std::nullopt, "{}"},
        {R"({"server":"s"})", std::nullopt, "{\n  \"server\": \"s\"\n}"},
        // Keys the launcher does not know survive with their values, nested ones included.
        {R"({"окно": {"x": 1, "y": [2.5, null]}, "заметка": "привет"})", "https://new.example", R"({
  "окно": {
    "x": 1,
    "y": [
      2.5,
      null
    ]
  },
  "заметка": "привет",
  "feed": "https://new.example"
})"},
        // A key the launcher ignores stays repeated; a repeated "feed" goes whole.
        {R"({"n": 1, "n": 2, "feed": "a", "feed": "b"})", "https://new.example", R"({
  "n": 1,
  "n": 2,
  "feed": "https://new.example"
})"},
        {R"({"feed": "a", "n": 1, "feed": "b", "n": 2})", std::nullopt, R"({
  "n": 2,
  "n": 1
})"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "launcher.cfg", c.before);
        std::string feed = "https://old.example";
        auto saved = save_feed(feed, dir.path(), c.new_feed);
        ASSERT_TRUE(saved) << c.before << " -> " << saved.error().message();
        EXPECT_EQ(read_text(dir / "launcher.cfg"), c.after) << c.before;
        EXPECT_EQ(feed, c.new_feed.value_or(std::string(kBuiltinFeed)));
    }
}

TEST(SaveFeed, ASavedAddressIsWhatTheNextStartReads) {
    TempDir dir;
    write_text(dir / "launcher.cfg", R"({"channel": "beta", "theme": "dark"})");
    auto address = validate_feed_address(" HTTPS://Mirror.Example.org/Updates/// ");
    ASSERT_TRUE(address);
    std::string feed = std::string(kBuiltinFeed);
    ASSERT_TRUE(save_feed(feed, dir.path(), *address));
    EXPECT_EQ(feed, "https://Mirror.Example.org/Updates");

    LoadedSettings loaded = load_settings(dir.path());
    EXPECT_EQ(warning_text(loaded), std::nullopt);
    EXPECT_EQ(loaded.settings, (Settings{"https://Mirror.Example.org/Updates",
                                         std::string(kBuiltinServer), Channel::Beta}));
    EXPECT_NE(read_text(dir / "launcher.cfg").find("\"theme\": \"dark\""), std::string::npos);
}

TEST(SaveFeed, AFileThatCannotBeUsedIsLeftAlone) {
    struct Case {
        std::string before, why;
    };
    const std::string broken = "файл с ошибкой, правка не записана";
    const Case cases[] = {
        // It would load as an error at the next start, so it is not written at all.
        {R"({"channel": "dev", "server": "s"})", kDevRefused},
        {R"({"channel": "alpha"})",
         "unknown variant `alpha`, expected one of `stable`, `beta`, `dev`"},
        {R"({"server": 26666})", "invalid type: integer `26666`, expected a string"},
        {"[\"feed\"]", broken},
        {"\"text\"", broken},
        {"{\"feed\": ", broken},
        {"", broken},
        {"{\"note\": \"\xFF\"}", "stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "launcher.cfg", c.before);
        std::string feed = "https://old.example";
        auto saved = save_feed(feed, dir.path(), "https://new.example");
        ASSERT_FALSE(saved) << c.before;
        EXPECT_EQ(saved.error().message(), (dir / "launcher.cfg").string() + ": " + c.why)
            << c.before;
        EXPECT_EQ(read_text(dir / "launcher.cfg"), c.before);
        EXPECT_EQ(feed, "https://old.example");
        EXPECT_FALSE(fs::exists(dir / "launcher.cfg.part"));
    }
}

TEST(SaveFeed, ALeftoverTemporaryFileIsOverwritten) {
    TempDir dir;
    write_text(dir / "launcher.cfg.part", repeat("stale bytes from an earlier failure ", 20));
    std::string feed = std::string(kBuiltinFeed);
    ASSERT_TRUE(save_feed(feed, dir.path(), "https://mirror.example.org"));
    EXPECT_EQ(read_text(dir / "launcher.cfg"), "{\n  \"feed\": \"https://mirror.example.org\"\n}");
    EXPECT_FALSE(fs::exists(dir / "launcher.cfg.part"));
}

TEST(SaveFeed, AFailedWriteNamesTheSettingsFileAndChangesNothing) {
    TempDir dir;
    const std::string before = R"({"feed": "https://old.example"})";
    write_text(dir / "launcher.cfg", before);
    // A folder in the temporary file's place cannot be opened for writing.
    fs::create_directories(dir / "launcher.cfg.part");
    std::string feed = "https://old.example";
    auto saved = save_feed(feed, dir.path(), "https://new.example");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), (dir / "launcher.cfg").string() + ": " + kIsAFolder);
    EXPECT_EQ(read_text(dir / "launcher.cfg"), before);
    EXPECT_EQ(feed, "https://old.example");
}

#ifdef _WIN32
// The read-only attribute neither closes a folder on Windows nor keeps a file from being
// replaced; a file another program holds open without letting it be removed refuses the rename.
TEST(SaveFeed, AFileHeldByAnotherProgramRefusesTheWrite) {
    TempDir dir;
    const std::string before = R"({"server": "s"})";
    write_text(dir / "launcher.cfg", before);
    platform::win32::Handle held(::CreateFileW((dir / "launcher.cfg").c_str(), GENERIC_READ,
                                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                               nullptr));
    ASSERT_TRUE(held.ok());
    std::string feed = "https://old.example";
    auto saved = save_feed(feed, dir.path(), "https://new.example");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(),
              (dir / "launcher.cfg").string() + ": " + system_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(feed, "https://old.example");
    held = platform::win32::Handle();
    EXPECT_EQ(read_text(dir / "launcher.cfg"), before);
    EXPECT_FALSE(fs::exists(dir / "launcher.cfg.part"));
}
#else
TEST(SaveFeed, AReadOnlyFolderRefusesTheWrite) {
    TempDir dir;
    const fs::path folder = dir / "data";
    const std::string before = R"({"server": "s"})";
    write_text(folder / "launcher.cfg", before);
    fs::permissions(folder, fs::perms(0555));
    testing::give_to_unprivileged(dir.path());
    std::string outcome = testing::as_unprivileged([&] {
        std::string feed = "https://old.example";
        auto saved = save_feed(feed, folder, "https://new.example");
        return (saved ? std::string("saved") : saved.error().message()) + " | " + feed;
    });
    EXPECT_EQ(outcome,
              (folder / "launcher.cfg").string() + ": Permission denied | https://old.example");
    EXPECT_EQ(read_text(folder / "launcher.cfg"), before);
}
#endif

}  // namespace
}  // namespace tessovar::core
