// tessovar-tool status against tessovar-tool serve-status, both real binaries, on loopback.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "core/status/datagram.hpp"
#include "library/json_text.hpp"
#include "platform/udp.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using testing::BackgroundTool;
using testing::quoted;
using testing::run_tool;
using testing::ToolRun;

// Port 0 lets the system choose the port.
constexpr platform::Ipv4Endpoint kLoopbackAnyPort{{127, 0, 0, 1}, 0};

// A port nobody is using right now: the system picks it for a socket that is closed again.
std::uint16_t free_port() {
    auto socket = platform::UdpSocket::bind(kLoopbackAnyPort);
    // A bind failure is passed on as the same error type, so one check covers both steps.
    auto local = socket ? socket->local_endpoint() : std::unexpected(socket.error());
    if (!local) {
        throw std::runtime_error("no free port: " + local.error().message());
    }
    // The socket closes on return, which leaves the port unused for serve-status to bind.
    return local->port;
}

// As a hostile server might send it: an escape sequence and a C1 control.
constexpr const char* kDescription = "Выживание\x1b[2J, без \u0085гриферов";

std::vector<std::string> serve_arguments(std::uint16_t port) {
    // The server binds to loopback and serves fixed answers: the hostile description, protocol 47,
    // and 3 of 20 players.
    return {"serve-status",
            "--port",
            std::to_string(port),
            "--bind",
            "127.0.0.1",
            "--name",
            "Сервер Пети",
            "--description",
            kDescription,
            "--version-name",
            "1.4.2",
            "--protocol",
            "47",
            "--online",
            "3",
            "--max-players",
            "20"};
}

TEST(StatusCommands, StatusPrintsWhatServeStatusAnswers) {
    std::uint16_t port = free_port();
    std::string address = "127.0.0.1:" + std::to_string(port);
    BackgroundTool server(serve_arguments(port));
    // The first line announces the bound address, so waiting for it keeps the query from reaching
    // a port nobody listens on yet.
    ASSERT_EQ(server.read_line(), "отвечаю на запросы состояния на " + address);

    ToolRun text = run_tool("status " + address);
    EXPECT_EQ(text.status, 0) << text.out;
    EXPECT_TRUE(
        text.out.starts_with("название: Сервер Пети\n"
                             "описание: Выживание\\x1b[2J, без \\u0085гриферов\n"
                             "игроки: 3 / 20\n"
                             "пинг: "))
        << text.out;
    EXPECT_TRUE(text.out.ends_with(" мс\nпротокол: 47\nверсия: 1.4.2\n")) << text.out;

    ToolRun json_run = run_tool("status --json " + quoted(" " + address + " "));
    EXPECT_EQ(json_run.status, 0) << json_run.out;
    auto parsed = json::parse(json_run.out);
    ASSERT_TRUE(parsed) << json_run.out;
    std::vector<std::string> keys;
    // The expected key order is the order the tool wrote, so the parsed object keeps insertion
    // order.
    for (const auto& [key, value] : parsed->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "version_name", "protocol",
                                              "online", "max_players", "ping_ms"}));
    EXPECT_EQ((*parsed)["name"], "Сервер Пети");
    // In JSON the description comes back exactly as served, since JSON escaping covers the control
    // characters.
    EXPECT_EQ((*parsed)["description"], kDescription);
    EXPECT_EQ((*parsed)["version_name"], "1.4.2");
    EXPECT_EQ((*parsed)["protocol"], 47);
    EXPECT_EQ((*parsed)["online"], 3);
    EXPECT_EQ((*parsed)["max_players"], 20);
    EXPECT_TRUE((*parsed)["ping_ms"].is_number_unsigned());

    EXPECT_EQ(server.stop(SIGTERM), 0);
}

TEST(StatusCommands, ServeStatusAnswersOnlyWellFormedRequests) {
    std::uint16_t port = free_port();
    BackgroundTool server(serve_arguments(port));
    ASSERT_TRUE(server.read_line());
    const platform::Ipv4Endpoint served{{127, 0, 0, 1}, port};

    auto client = platform::UdpSocket::bind(kLoopbackAnyPort);
    ASSERT_TRUE(client);
    std::string request = core::status::encode_request(77);
    std::string version_two = request;
    // The same request with byte 4 set to 2.
    version_two[4] = 2;
    // The server handles datagrams in order, so an answer to any of the malformed ones would
    // arrive before the answer to the real request.
    for (const std::string& datagram :
         {request.substr(0, 383), request + '\0', version_two,
          core::status::encode_reply(core::status::Reply{77, {}}), request}) {
        ASSERT_TRUE(client->send_to(datagram, served));
    }
    ASSERT_TRUE(client->set_receive_timeout(std::chrono::seconds(10)));
    std::array<char, core::status::kReceiveBufferSize> buffer{};
    // Only the first datagram to arrive is read, so it must be the answer to the real request,
    // with nonce 77.
    auto answer = client->receive(buffer);
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->from, served);
    auto reply = core::status::decode_reply({buffer.data(), answer->size});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->nonce, 77u);
    EXPECT_EQ(reply->status.name, "Сервер Пети");
    // Never longer than the request: the server cannot be used to amplify forged traffic.
    EXPECT_LT(answer->size, core::status::kRequestSize);

    // SIGINT here and SIGTERM in the first test: status 0 both times means the server exits
    // cleanly on either signal.
    EXPECT_EQ(server.stop(SIGINT), 0);
}

TEST(StatusCommands, StatusFailureIsTheCardsMessage) {
    // An empty address fails with status 1, and the message quotes the empty address in
    // guillemets.
    ToolRun text = run_tool("status ''");
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(text.out.starts_with("адрес «»: ")) << text.out;

    ToolRun json_run = run_tool("status --json ''");
    EXPECT_EQ(json_run.status, 1);
    auto parsed = json::parse(json_run.out);
    ASSERT_TRUE(parsed) << json_run.out;
    ASSERT_EQ(parsed->size(), 1u);
    // The JSON form carries only "error", holding the same message as the text line without its
    // newline.
    EXPECT_EQ((*parsed)["error"], text.out.substr(0, text.out.size() - 1));
}

TEST(StatusCommands, ServeStatusRefusesBadOptions) {
    struct Case {
        std::string arguments;
        std::string says;
    };
    for (const Case& c : {
             // Each fault is a usage error (2): the message begins with the command's name and the
             // usage follows. 70000 is out of range for a port, -1 for --online and 65536 for
             // --max-players, and a 65-byte name is over its 64-byte limit.
             Case{"--port 1 --protocol 1", "нужен --name"},
             Case{"--port 70000 --name a --protocol 1", "--port принимает целое число"},
             Case{"--port 1 --name a --protocol x", "--protocol принимает целое число"},
             Case{"--port 1 --name a --protocol 1 --online -1", "--online принимает целое число"},
             Case{"--port 1 --name a --protocol 1 --max-players 65536",
                  "--max-players принимает целое число"},
             Case{"--port 1 --protocol 1 --name " + std::string(65, 'n'),
                  "--name принимает не больше 64 байт"},
             Case{"--port 1 --name a --protocol 1 --colour red", "неизвестный параметр --colour"},
         }) {
        ToolRun run = run_tool("serve-status " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_TRUE(run.out.starts_with("tessovar-tool serve-status: " + c.says)) << run.out;
        EXPECT_NE(run.out.find("использование: tessovar-tool serve-status"), std::string::npos);
    }
}

}  // namespace
}  // namespace tessovar::tool
