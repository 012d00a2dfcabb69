/*
 * Checks parse_manifest against JSON made from a minimal valid manifest. Each case changes one or
 * two fields of a fresh copy and compares the single resulting string, either the parser's error
 * text or "accepted". The tables show which check fails first when several could. They also cover
 * a round trip through manifest_json, the bounds on declared file sizes, and how duplicate keys
 * are treated.
 */
#include <gtest/gtest.h>

#include "library/json_text.hpp"
#include "update/manifest.hpp"
#include "update/product.hpp"

namespace tessovar::update {
namespace {

using json::Json;

// 64 lowercase hex characters form a well-formed sha256 field. Replacing its first character with
// a capital letter makes it invalid, as the capital-hash cases show.
const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Every entry declares size 3. Only the path and, optionally, the hash change between cases.
Json file(const std::string& path, const std::string& sha = kHash) {
    return Json{{"path", path}, {"size", 3}, {"sha256", sha}};
}

// Holds only the required fields. run names "bin/game", which is listed among the files, because a
// run path missing from the files is refused.
Json minimal() {
    Json platform = Json::object();
    platform["run"] = "bin/game";
    platform["files"] = Json::array({file("bin/game"), file("data/a")});
    Json m = Json::object();
    m["app"] = "tessovar";
    m["channel"] = "stable";
    m["version"] = "1.2.0";
    m["published"] = "2026-12-01";
    m["platforms"] = Json::object();
    m["platforms"][std::string(kPlatformKey)] = platform;
    return m;
}

// Folds success into the string "accepted", so accepted and refused cases compare the same way.
std::string parse_error(const Json& manifest) {
    auto parsed = parse_manifest(manifest.dump());
    return parsed ? std::string("accepted") : parsed.error();
}

// Optional fields left out take empty defaults: no title, build 0, no protocol, no notes.
TEST(ParseManifest, AMinimalManifestIsAccepted) {
    auto parsed = parse_manifest(minimal().dump());
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->title, "");
    EXPECT_EQ(parsed->build, 0u);
    EXPECT_FALSE(parsed->protocol);
    EXPECT_TRUE(parsed->notes.empty());
    EXPECT_EQ(parsed->platforms.at(std::string(kPlatformKey)).files.size(), 2u);
}

// Fills every optional field, a launcher and a second platform, then parses, writes the result
// with manifest_json and parses it again. Equality shows that the written form loses nothing.
TEST(ParseManifest, RoundTripsThroughItsJsonForm) {
    Json m = minimal();
    m["build"] = 42;
    m["protocol"] = "7";
    m["min_version"] = "1.0";
    m["title"] = "Зима";
    m["commit"] = "abc";
    m["notes"] = Json::array({"a", "b"});
    m["platforms"][std::string(kPlatformKey)]["launcher"] =
        Json{{"version", "0.2.0"}, {"file", file("tessovar-launcher")}};
    m["platforms"]["other-os"] = m["platforms"][std::string(kPlatformKey)];
    auto parsed = parse_manifest(m.dump());
    ASSERT_TRUE(parsed) << parsed.error();
    auto again = parse_manifest(manifest_json(*parsed));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *parsed);
}

TEST(ParseManifest, ChecksInOrderWithTheirTexts) {
    struct Case {
        std::string name;
        std::function<void(Json&)> change;
        std::string error;
    };
    // The build's errors come after the platform key, whose length differs between systems.
    const std::string key(kPlatformKey);
    // build is added last, so it is written after the platform key. "7" takes three characters and
    // -1 takes two, which gives columns 345 and 344 plus the key length, since the column points
    // at the end of the value.
    const Case cases[] = {
        {"build as text", [](Json& m) { m["build"] = "7"; },
         "не читается JSON (invalid type: string \"7\", expected u64 at line 1 column " +
             std::to_string(345 + key.size()) + ")"},
        {"negative build", [](Json& m) { m["build"] = -1; },
         "не читается JSON (invalid type: integer `-1`, expected u64 at line 1 column " +
             std::to_string(344 + key.size()) + ")"},
        {"missing platforms", [](Json& m) { m.erase("platforms"); },
         "не читается JSON (missing field `platforms` at line 1 column 80)"},
        {"bad version before dev channel",
         [](Json& m) {
             // Both version and channel are wrong here, but only the version is reported, so the
             // version is checked before the channel.
             m["version"] = "1 2";
             m["channel"] = "dev";
         },
         "версия «1 2»"},
        {"dev channel", [](Json& m) { m["channel"] = "dev"; }, "канал dev не выкладывается"},
        {"short date", [](Json& m) { m["published"] = "2026-12-1"; }, "дата «2026-12-1»"},
        {"slashed date", [](Json& m) { m["published"] = "2026/12/01"; }, "дата «2026/12/01»"},
        {"month 13 passes", [](Json& m) { m["published"] = "2026-13-01T10:00:00Z"; }, "accepted"},
        {"capital hash",
         [&](Json& m) { m["platforms"][key]["files"][1] = file("data/a", "A" + kHash.substr(1)); },
         "запись файла «data/a»"},
        {"bad path", [&](Json& m) { m["platforms"][key]["files"][1] = file("../x"); },
         "запись файла «../x»"},
        {"launcher capital hash",
         [&](Json& m) {
             m["platforms"][key]["launcher"] =
                 Json{{"version", "1.0"}, {"file", file("l", "F" + kHash.substr(1))}};
         },
         "запись файла «l»"},
        {"duplicate path", [&](Json& m) { m["platforms"][key]["files"].push_back(file("data/a")); },
         "файл data/a дважды"},
        {"launcher may repeat a game path",
         [&](Json& m) {
             // A launcher path may repeat a game file's path: the duplicate check covers only the
             // files list.
             m["platforms"][key]["launcher"] = Json{{"version", "1.0"}, {"file", file("data/a")}};
         },
         "accepted"},
        {"run not listed", [&](Json& m) { m["platforms"][key]["run"] = "bin/other"; },
         "запуск bin/other не в составе"},
        {"bad launcher version",
         [&](Json& m) {
             m["platforms"][key]["launcher"] = Json{{"version", ".x"}, {"file", file("l")}};
         },
         "версия лаунчера «.x»"},
        {"platforms checked in key order",
         [&](Json& m) {
             // "aa" is added last, yet its run error is the one reported, since platforms are
             // checked in key order and "aa" comes before the others.
             m["platforms"]["zz"] = m["platforms"][key];
             m["platforms"]["zz"]["run"] = "zz-run";
             m["platforms"]["aa"] = m["platforms"][key];
             m["platforms"]["aa"]["run"] = "aa-run";
         },
         "запуск aa-run не в составе"},
    };
    for (const Case& c : cases) {
        Json m = minimal();
        c.change(m);
        EXPECT_EQ(parse_error(m), c.error) << c.name;
    }
}

TEST(ParseManifest, AbsurdFileSizesAreRefused) {
    // No game file comes near a tebibyte; a size near 2^64 would wrap the download's limit and
    // its progress total.
    struct Case {
        std::uint64_t size;
        bool launcher;
        std::string error;
    };
    const std::string key(kPlatformKey);
    // The first refused size prints as 1099511627777, so kMaxFileSize is 2^40. A launcher file is
    // bounded the same way.
    const Case cases[] = {
        {kMaxFileSize, false, "accepted"},
        {kMaxFileSize + 1, false, "файл data/a объявлен в 1099511627777 байт"},
        {UINT64_MAX, false, "файл data/a объявлен в 18446744073709551615 байт"},
        {UINT64_MAX, true, "файл l объявлен в 18446744073709551615 байт"},
    };
    for (const Case& c : cases) {
        Json m = minimal();
        Json entry = file(c.launcher ? "l" : "data/a");
        entry["size"] = c.size;
        if (c.launcher) {
            m["platforms"][key]["launcher"] = Json{{"version", "1.0"}, {"file", entry}};
        } else {
            m["platforms"][key]["files"][1] = entry;
        }
        EXPECT_EQ(parse_error(m), c.error) << c.size;
    }
}

// Inserting at position 1 puts a second "app" right after the opening brace. A default Json and a
// lone "{" are unreadable too.
TEST(ParseManifest, DuplicateKeysAndSyntaxErrorsAreUnreadable) {
    std::string text = minimal().dump();
    text.insert(1, "\"app\":\"x\",");
    EXPECT_TRUE(parse_error(json::Json()).starts_with("не читается JSON ("));
    auto duplicate = parse_manifest(text);
    ASSERT_FALSE(duplicate);
    EXPECT_TRUE(duplicate.error().starts_with("не читается JSON (duplicate field `app` at line 1"))
        << duplicate.error();
    EXPECT_TRUE(parse_manifest("{").error().ends_with("at line 1 column 1)"));

    // A platform given twice is an error; keys the reader does not define may repeat.
    std::string platforms = minimal().dump();
    std::string key = "\"" + std::string(kPlatformKey) + "\":";
    std::size_t at = platforms.find(key);
    ASSERT_NE(at, std::string::npos);
    // An empty object placed before the real platform key gives that platform twice within
    // "platforms".
    platforms.insert(at, key + "{},");
    EXPECT_TRUE(parse_manifest(platforms).error().starts_with(
        "не читается JSON (duplicate field `" + std::string(kPlatformKey) + "` at line 1 column "))
        << parse_manifest(platforms).error();
    std::string ignored = minimal().dump();
    // "extra" is not a field the reader defines, so it may repeat, and so may keys nested inside
    // it: the manifest is still accepted.
    ignored.insert(1, "\"extra\":1,\"extra\":{\"a\":1,\"a\":2},");
    EXPECT_TRUE(parse_manifest(ignored)) << parse_manifest(ignored).error();
}

}  // namespace
}  // namespace tessovar::update
