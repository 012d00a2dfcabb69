// What the friends' server card says in each state.
#include <gtest/gtest.h>

#include "core/status/card.hpp"

namespace tessovar::core::status {
namespace {

// The server every card test starts from: its protocol 7 is what version_line compares the
// selected text with, and 1.4.2 is the version the mismatch line names.
ServerStatus sample() {
    ServerStatus status;
    status.name = "Сервер Пети";
    status.description = "Выживание, без гриферов";
    status.version_name = "1.4.2";
    status.protocol = 7;
    status.online = 3;
    status.max_players = 20;
    status.ping_ms = 42;
    return status;
}

// A secondary line as the card draws it: the same two numeric fields as the version line, in the
// muted tone.
CardLine muted(std::string text) {
    return {std::move(text), 13, 2, Tone::Muted};
}

TEST(StatusCard, BodyByState) {
    // The spaces around the address are kept on purpose: when the server gives no name, the card's
    // title is this text exactly as passed, not trimmed.
    const std::string address = " play.example:27000 ";
    ServerStatus unnamed = sample();
    unnamed.name.clear();
    struct Case {
        const char* what;
        ServerState state;
        CardBody body;
    };
    // No selected version is passed, so no case gets a version line; the players line reads 3 / 20
    // from online and max_players and 42 from ping_ms.
    for (const Case& c : {
             Case{"asking", Asking{}, {Tone::Muted, {muted("Спрашиваю…")}}},
             Case{"failed",
                  Failed{"адрес «x» не найден"},
                  {Tone::Error,
                   {muted("адрес «x» не найден"), muted("Щелчок по карточке — спросить ещё раз")}}},
             Case{"ready",
                  Ready{sample()},
                  {Tone::Success,
                   {{"Сервер Пети", 14, 1, Tone::Text},
                    muted("Выживание, без гриферов"),
                    muted("3 / 20 игроков · 42 мс")}}},
             Case{"ready without a name",
                  Ready{unnamed},
                  {Tone::Success,
                   {{address, 14, 1, Tone::Text},
                    muted("Выживание, без гриферов"),
                    muted("3 / 20 игроков · 42 мс")}}},
         }) {
        EXPECT_EQ(card_body(c.state, address, std::nullopt), c.body) << c.what;
    }
}

// The selection is compared as text with the protocol's decimal digits: only "7" fits protocol 7,
// while "07", "+7" and the empty string fail just like "8"; no selection gives no line at all.
TEST(StatusCard, VersionLineComparesProtocolTexts) {
    const CardLine fits{"Выбранная версия подходит", 13, 2, Tone::Success};
    const CardLine other{"Нужна другая версия игры (1.4.2)", 13, 2, Tone::Error};
    struct Case {
        std::optional<std::string> selected;
        std::optional<CardLine> line;
    };
    for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"7", fits}, Case{"07", other},
                          Case{"+7", other}, Case{"8", other}, Case{"", other}}) {
        EXPECT_EQ(version_line(sample(), c.selected), c.line) << c.selected.value_or("(none)");
    }
}

TEST(StatusCard, ServerTextsStayOnOneLineInTheirOrder) {
    ServerStatus odd = sample();
    // As the cases below show, line breaks and tabs each become one space, a CR LF pair counting
    // as one break, while other control characters and bidi marks are dropped; markup stays as
    // plain text.
    odd.name = "<b>x</b>\u202E\ny";
    odd.description = "Выживание,\r\nбез\tгриферов\x1B\u2067";
    odd.version_name = "1.4\u202D.2\n";
    CardBody ready = card_body(Ready{odd}, "play.example", "8");
    // Four lines because "8" differs from protocol 7, which adds the version line after the name,
    // description and players lines.
    ASSERT_EQ(ready.lines.size(), 4u);
    CardBody failed = card_body(Failed{"адрес\n«x\u2066»\x7F не найден"}, "play.example", "8");
    ASSERT_EQ(failed.lines.size(), 2u);
    ServerStatus unnamed = sample();
    unnamed.name.clear();
    CardBody by_address = card_body(Ready{unnamed}, "play.\u202Eexample", std::nullopt);
    struct Case {
        std::string shown, expected;
    };
    for (const Case& c : {
             Case{ready.lines[0].text, "<b>x</b> y"},
             Case{ready.lines[1].text, "Выживание, без гриферов"},
             Case{ready.lines[3].text, "Нужна другая версия игры (1.4.2 )"},
             Case{failed.lines[0].text, "адрес «x» не найден"},
             Case{by_address.lines[0].text, "play.example"},
         }) {
        EXPECT_EQ(c.shown, c.expected);
    }
}

TEST(StatusCard, VersionLineComesLastWhenReady) {
    CardBody body = card_body(Ready{sample()}, "play.example", "07");
    ASSERT_EQ(body.lines.size(), 4u);
    EXPECT_EQ(body.lines.back(),
              (CardLine{"Нужна другая версия игры (1.4.2)", 13, 2, Tone::Error}));
    // Waiting or failed cards say nothing about versions.
    EXPECT_EQ(card_body(Asking{}, "play.example", "7").lines.size(), 1u);
    EXPECT_EQ(card_body(Failed{"x"}, "play.example", "7").lines.size(), 2u);
}

}  // namespace
}  // namespace tessovar::core::status
