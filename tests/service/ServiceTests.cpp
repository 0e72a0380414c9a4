#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <thread>

#include "BuiltinImprover.h"
#include "Improver.h"
#include "Options.h"
#include "Service.h"

namespace quillberry::service {
namespace {

struct PromptCase {
    std::string prompt;
    Language language;
    RequestKind kind;
};
class Builtin : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Builtin, KeepsTheRequestWholeInItsLanguageAndAnswersAlikeEveryTime) {
    EXPECT_EQ(detectLanguage(GetParam().prompt), GetParam().language);
    EXPECT_EQ(classifyRequest(GetParam().prompt), GetParam().kind);
    std::string out = BuiltinImprover().improve("  " + GetParam().prompt + "\n").value();
    EXPECT_NE(out.find("\"\"\"\n" + GetParam().prompt + "\n\"\"\""), std::string::npos) << "the request, verbatim";
    EXPECT_EQ(BuiltinImprover().improve(GetParam().prompt), out);
    EXPECT_EQ(BuiltinImprover().improve(" \n\t"), "");
}
// Each kind once; words count whole or by their start, never as fragments of other words, the
// request's own verb decides over the material it names, and a question word alone names none.
INSTANTIATE_TEST_SUITE_P(
    Prompts, Builtin,
    ::testing::Values(
        PromptCase{"écris un mail à mon manager pour un congé", Language::French, RequestKind::Mail},
        PromptCase{"summarize this meeting transcript into action items", Language::English, RequestKind::Summary},
        PromptCase{"fix this bug: const x = [1,2,3].map(i => i*2", Language::English, RequestKind::Code},
        PromptCase{"je dois envoyer ce mail à mon client, tu peux le traduire en anglais ?", Language::French,
                   RequestKind::Translation},
        PromptCase{"Écris un POÈME pour l'anniversaire de ma grand-mère", Language::French, RequestKind::Creative},
        PromptCase{"explique-moi la photosynthèse comme si j'avais 10 ans", Language::French, RequestKind::Explanation},
        PromptCase{"rapide : comment vendre ma voiture avant de déménager ?", Language::French, RequestKind::Generic}));

struct OptionsCase {
    std::vector<std::string> args;
    bool accepted;
};
class Arguments : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(Arguments, AreTakenWholeOrRefused) {
    EXPECT_EQ(std::holds_alternative<Options>(readOptions(GetParam().args)), GetParam().accepted);
}
INSTANTIATE_TEST_SUITE_P(Table, Arguments,
                         ::testing::Values(OptionsCase{{"--port", "8787"}, true},
                                           OptionsCase{{"--port", "29332abc"}, false},
                                           OptionsCase{{"--port", "0"}, false}, OptionsCase{{"--port", "65536"}, false},
                                           // The key and the prompts never travel in clear text.
                                           OptionsCase{{"--upstream", "http://api.example.com/v1"}, false},
                                           OptionsCase{{"--upstream", "http://127.0.0.1:8080/v1"}, true},
                                           OptionsCase{{"--upstream", "https://api.example.com/v1"}, true},
                                           // Stopped at start, not a failure at every request.
                                           OptionsCase{{"--upstream", "http://127.0.0.1:8080@127.0.0.2:9"}, false},
                                           OptionsCase{{"--upstream", "http://127.0.0.4294967297:9"}, false}));

// An httplib server on a free loopback port, set up by `routes`, running until it goes.
struct Serving {
    explicit Serving(const std::function<void(httplib::Server&)>& routes) {
        routes(server);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The service itself, with the given improver.
    explicit Serving(Improver& improver) : Serving([&](httplib::Server& s) { installRoutes(s, improver); }) {}
    ~Serving() {
        server.stop();
        thread.join();
    }
    httplib::Client client() { return httplib::Client("127.0.0.1", port); }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// A connection to the service that has sent `bytes` and stays open; its descriptor.
int rawConnection(int port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{AF_INET, htons(uint16_t(port)), {htonl(INADDR_LOOPBACK)}, {}};
    timeval limit{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    return fd;
}

// Raw bytes to the service, which no client library would send; all that came back before it
// closed, or 3 s of silence.
std::string rawExchange(int port, const std::string& bytes) {
    const int fd = rawConnection(port, bytes);
    std::string answer;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    ::close(fd);
    return answer;
}

// A request as bytes on the wire: the refusals that matter come from headers no client library
// would send.
std::string request(const std::string& head, const std::string& body = "", const std::string& type = "application/json",
                    const std::string& host = "127.0.0.1:PORT") {
    return head + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" +
           (type.empty() ? "" : "Content-Type: " + type + "\r\n") + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
const std::string OK = R"({"prompt":"écris un mail","email":"secret@example.com"})";
const std::string HEAD =
    "POST /improve HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nConnection: close\r\nContent-Type: application/json\r\n";

// `count` header lines of `width` bytes each.
std::string headerLines(int count, size_t width) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "X-" + std::to_string(i) + ": " + std::string(width, 'a') + "\r\n";
    return lines;
}

struct RequestCase {
    std::string name, bytes;
    int status;
};
class Requests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Requests, GetTheirStatusAndAJsonAnswerThatNeverEchoesTheAddress) {
    BuiltinImprover improver;
    Serving service(improver);
    std::string bytes = GetParam().bytes;
    for (size_t at; (at = bytes.find("PORT")) != std::string::npos;) bytes.replace(at, 4, std::to_string(service.port));
    const std::string answer = rawExchange(service.port, bytes);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(GetParam().status)) << answer.substr(0, 200);
    auto body = nlohmann::json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
    EXPECT_TRUE(GetParam().status == 200 ? body["improved_prompt"].is_string() : body["error"].is_string()) << answer;
    EXPECT_EQ(answer.find("secret@example.com"), std::string::npos);
}

const RequestCase REQUESTS[] = {
    {"Valid", request("POST /improve", OK), 200},
    {"MalformedJson", request("POST /improve", "{\"prompt\":"), 400},
    {"MissingEmail", request("POST /improve", R"({"prompt":"x"})"), 400},
    {"NestedTooDeep", request("POST /improve", std::string(MAX_REQUEST_BYTES, '[')), 400},
    {"WrongType", request("POST /improve", OK, "text/plain"), 415},
    {"Get", request("GET /improve"), 405},
    {"OtherPath", request("POST /other", OK), 404},
    {"TooLarge", request("POST /improve", R"({"prompt":")" + std::string(MAX_REQUEST_BYTES, 'x') + R"(","email":"e"})"),
     413},
    // Refused from the headers alone, before a body that cannot be bounded is read: a service
    // that waited for these bodies would never answer.
    {"Chunked", HEAD + "Transfer-Encoding: chunked\r\n\r\n2DC6C0\r\n", 411},
    {"NoLength", HEAD + "\r\n" + OK, 411},
    {"Compressed", HEAD + "Content-Encoding: gzip\r\nContent-Length: 900\r\n\r\n", 415},
    // Whatever the method and path: an answer at once, no body awaited.
    {"DeleteWithABody", "DELETE" + HEAD.substr(4) + "Content-Encoding: gzip\r\nContent-Length: 900\r\n\r\n", 405},
    {"Pri", "PRI" + HEAD.substr(4) + "Transfer-Encoding: chunked\r\n\r\n", 405},
    {"OtherPathWithABody", "POST /other" + HEAD.substr(13) + "Content-Length: 1048576\r\n\r\n", 404},
    {"BodyStopsComing", HEAD + "Content-Length: 100000\r\n\r\n{\"prompt\":\"", 408},
    {"HeaderLines", HEAD + headerLines(101, 1) + "Content-Length: 0\r\n\r\n", 431},
    {"HeaderBytes", HEAD + headerLines(9, 8000) + "Content-Length: 0\r\n\r\n", 431},
    // Compared as sent: neither the first of two nor a value decoded and cut short.
    {"TwoHosts", request("POST /improve", OK, "application/json", "127.0.0.1:PORT\r\nHost: attacker.example"), 400},
    {"HostCutAtNul", request("POST /improve", OK, "application/json", "127.0.0.1:PORT%00x"), 421},
    // A page of another site, also one whose name it made resolve to this machine.
    {"ForeignHost", request("POST /improve", OK, "application/json", "attacker.example:PORT"), 421},
    {"OtherPort", request("POST /improve", OK, "application/json", "127.0.0.1:1"), 421},
    {"ForeignOrigin",
     request("POST /improve", OK, "application/json", "127.0.0.1:PORT\r\nOrigin: http://attacker.example:PORT"), 403},
    {"LocalhostFromItsOwnPage",
     request("POST /improve", OK, "application/json", "localhost:PORT\r\nOrigin: http://localhost:PORT"), 200},
};
INSTANTIATE_TEST_SUITE_P(Table, Requests, ::testing::ValuesIn(REQUESTS), [](const auto& p) { return p.param.name; });

TEST(Limits, SixtyFourClientsTricklingHeadersLeaveRoomForOthers) {
    BuiltinImprover improver;
    Serving service(improver);
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) slow.push_back(rawConnection(service.port, "POST /improve HTTP/1.1\r\nHo"));
    auto client = service.client();
    client.set_read_timeout(std::chrono::seconds(5));  // a bound for the test, not a measure
    auto res = client.Post("/improve", OK, "application/json");
    for (int fd : slow) ::close(fd);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST(Upstream, ForwardsWithTheKeyAndAFailureOrAnOverlongReplyIsA502) {
    nlohmann::json seen;
    std::string auth;
    std::atomic<int> elsewhereHits{0};
    Serving elsewhere([&](httplib::Server& s) { s.Post(".*", [&](const auto&, auto&) { ++elsewhereHits; }); });
    Serving upstream([&](httplib::Server& s) {
        s.Post("/v1/chat/completions", [&](const httplib::Request& req, httplib::Response& res) {
            seen = nlohmann::json::parse(req.body);
            auth = req.get_header_value("Authorization");
            std::string user = seen["messages"][1]["content"];
            if (user == "fail") return void(res.status = 500);
            if (user == "moved") return res.set_redirect(elsewhere.url("/v1/chat/completions"), 307);
            const std::string reply =
                nlohmann::json{
                    {"choices",
                     {{{"message", {{"content", user == "huge" ? std::string(5 << 20, 'x') : "Better: " + user}}}}}}}
                    .dump();
            for (int i = 0; user == "headers" && i < 101; ++i) res.set_header("X-" + std::to_string(i), "1");
            if (user != "slow") return res.set_content(reply, "application/json");
            // Spaces before the reply, one every 200 ms: never silent for a read's limit.
            res.set_chunked_content_provider("application/json", [reply](size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return offset < 10 ? sink.write(" ", 1) : (sink.write(reply.data(), reply.size()), sink.done(), true);
            });
        });
    });
    UpstreamImprover improver({upstream.url("/v1"), "local-model", "k3y", std::chrono::seconds(5)});
    EXPECT_EQ(improver.improve("draft"), "Better: draft");
    EXPECT_EQ(seen["model"], "local-model");
    EXPECT_EQ(auth, "Bearer k3y");
    Serving service(improver);
    auto res = service.client().Post("/improve", R"({"prompt":"fail","email":"e"})", "application/json");
    EXPECT_EQ(res->status, 502);
    EXPECT_EQ(improver.improve("moved"), std::nullopt) << "a redirect is not followed";
    EXPECT_EQ(elsewhereHits, 0) << "the key never went elsewhere";
    EXPECT_EQ(improver.improve("huge"), std::nullopt) << "a reply past the limit";
    EXPECT_EQ(improver.improve("headers"), std::nullopt) << "a reply's head past the limit";
    EXPECT_EQ(UpstreamImprover({upstream.url("/v1"), "m", "", std::chrono::seconds(1)}).improve("slow"), std::nullopt)
        << "one deadline for the whole call";
}

}  // namespace
}  // namespace quillberry::service
