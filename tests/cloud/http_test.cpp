/*
 * Drives the HTTP client against a scripted local server and checks both what reaches the wire and
 * what comes back. The local send helper builds a client per call and runs its task to the end,
 * and each test then reads the requests the server recorded. The tests cover headers sent only
 * when named, error statuses returned as responses, credentials dropped when a redirect changes
 * origin, the ten-redirect cap, the hop and head hooks, body limits and transport failures.
 */
#include <gtest/gtest.h>

#include "cloud/client/http.hpp"
#include "support/run_task.hpp"
#include "support/scripted_http_server.hpp"

namespace plixta::cloud::http {
namespace {

using testing::Reply;
using testing::ScriptedHttpServer;
using testing::SeenRequest;

// Each call builds its own Client from the options and runs the send task to completion, so sends
// within one test never share a client.
std::expected<Response, Failure> send(Request request, Options options = {}) {
  Client client(options);
  return testing::run_to_end(client.send(std::move(request)));
}

TEST(HttpClient, SendsOnlyTheHeadersTheRequestNames) {
  ScriptedHttpServer server([](const SeenRequest&) { return Reply::json(200, "[]"); });
  const std::string body = R"({"a":1})";
  Request with_body{.method = "POST", .url = server.base() + "/x", .headers = {{"Content-Type", "application/json"}},
                    .credentials = {{"apikey", "k"}, {"Authorization", "Bearer t"}}, .body = body};
  ASSERT_TRUE(send(with_body));
  Request put_without_type{.method = "PUT", .url = server.base() + "/part", .body = std::string_view("bytes")};
  ASSERT_TRUE(send(put_without_type));
  Request post_without_body{.method = "POST", .url = server.base() + "/empty", .headers = {{"Content-Type", "application/json"}}};
  ASSERT_TRUE(send(post_without_body));

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(*seen[0].header("content-type"), "application/json");
  EXPECT_EQ(*seen[0].header("apikey"), "k");
  EXPECT_EQ(*seen[0].header("authorization"), "Bearer t");
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].body, "bytes");
  // Nothing adds Expect or Accept on its own, whether or not the request has a body.
  for (const auto& r : seen) {
    EXPECT_EQ(r.header("expect"), nullptr);
    EXPECT_EQ(r.header("accept"), nullptr);
  }
  // A body with no named type gets no Content-Type, and a named Content-Type with no body is left
  // off. The header is sent only when it is named in headers and there is also a body.
  EXPECT_EQ(seen[1].header("content-type"), nullptr);
  EXPECT_EQ(seen[2].header("content-type"), nullptr);
  EXPECT_EQ(seen[2].body, "");
}

// A 503 is not a Failure: the send succeeds and hands back the status and body for the caller to
// judge.
TEST(HttpClient, ErrorAnswersArriveWithTheirBodies) {
  ScriptedHttpServer server([](const SeenRequest&) { return Reply::json(503, "busy"); });
  auto answer = send({.url = server.base() + "/x"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->head.status, 503);
  EXPECT_EQ(answer->body, "busy");
}

TEST(HttpClient, CredentialsStayWithTheFirstOrigin) {
  ScriptedHttpServer other([](const SeenRequest&) { return Reply::json(200, "elsewhere"); });
  ScriptedHttpServer backend([&](const SeenRequest& r) {
    if (r.target == "/same") return Reply{302, {{"Location", "/final"}}, ""};
    if (r.target == "/away") {
      return Reply{307, {{"Location", "http://localhost:" + std::to_string(other.port()) + "/x"}}, ""};
    }
    return Reply::json(200, "here");
  });
  Request same{.url = backend.base() + "/same", .credentials = {{"apikey", "k"}}};
  auto kept = send(same);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body, "here");
  EXPECT_EQ(*backend.requests().back().header("apikey"), "k");

  const std::string body = "payload";
  Request away{.method = "POST", .url = backend.base() + "/away", .headers = {{"Content-Type", "text/plain"}},
               .credentials = {{"apikey", "k"}, {"Authorization", "Bearer t"}}, .body = body};
  auto moved = send(away);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->body, "elsewhere");
  const auto hop = other.requests().at(0);
  EXPECT_EQ(hop.method, "POST");  // 307 keeps the method and the body
  EXPECT_EQ(hop.body, body);
  // The cross-origin hop loses both credentials even though the named header and the body are sent
  // again.
  EXPECT_EQ(hop.header("apikey"), nullptr);
  EXPECT_EQ(hop.header("authorization"), nullptr);
}

TEST(HttpClient, EveryHopIsCheckedAndChainsEndAfterTenRedirects) {
  ScriptedHttpServer server([](const SeenRequest& r) {
    const int n = std::stoi(r.target.substr(1));
    return Reply{303, {{"Location", "/" + std::to_string(n + 1)}}, ""};
  });
  auto endless = send({.method = "POST", .url = server.base() + "/0", .body = std::string_view("b")});
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().kind, FailureKind::Transport);
  EXPECT_EQ(endless.error().message, "Maximum (10) redirects followed");
  const auto seen = server.requests();
  // Eleven requests are the first one plus ten followed redirects. The next Location is not
  // followed and the send fails with the Transport kind.
  EXPECT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen.back().method, "GET");  // 303 turns the request into a GET without body

  Request checked{.url = server.base() + "/0"};
  // The hook sees each hop's parsed Url. Returning fail() for /2 ends the send with kind Refused
  // and the hook's own message, which here names the base host 127.0.0.1.
  checked.check_hop = [](const Url& hop) -> Status {
    if (hop.text.ends_with("/2")) return fail("refused " + hop.host);
    return {};
  };
  auto refused = send(checked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FailureKind::Refused);
  EXPECT_EQ(refused.error().message, "refused 127.0.0.1");
}

TEST(HttpClient, DroppedAndSilentConnectionsAreTransportFailures) {
  ScriptedHttpServer server([](const SeenRequest& r) {
    Reply reply;
    reply.drop = r.target == "/drop";
    reply.hang = r.target == "/hang";
    return reply;
  });
  auto dropped = send({.url = server.base() + "/drop"});
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().kind, FailureKind::Transport);
  // The 300 ms duration in Options bounds the wait for an answer, so the hanging reply becomes a
  // Transport failure instead of blocking the test.
  auto silent = send({.url = server.base() + "/hang"}, Options{std::chrono::milliseconds(300)});
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, FailureKind::Transport);
  // Once the server is stopped, its port refuses connections. That also maps to Transport, and the
  // message names the address tried.
  server.stop();
  auto refused = send({.url = server.base() + "/x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FailureKind::Transport);
  EXPECT_NE(refused.error().message.find("127.0.0.1"), std::string::npos) << refused.error().message;
}

TEST(HttpClient, HeadChecksAndBodyLimitsStopASuccessfulAnswer) {
  ScriptedHttpServer server([](const SeenRequest& r) {
    Reply reply{200, {{"Content-Type", "image/png"}}, std::string(100, 'x')};
    reply.chunked = r.target == "/chunked";
    return reply;
  });
  // A chunked reply declares no length, so the 99-byte limit is applied while reading and the
  // 100-byte body fails with BodyTooLarge. The same 100 bytes pass once max_body is 100, so the
  // cap is inclusive.
  Request limited{.url = server.base() + "/chunked", .max_body = 99};
  auto too_large = send(limited);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, FailureKind::BodyTooLarge);
  limited.max_body = 100;
  ASSERT_TRUE(send(limited));

  Request checked{.url = server.base() + "/plain"};
  // check_head runs on the head of the unchunked reply, whose declared length is 100. Its failure
  // ends the send as Refused with the hook's message.
  checked.check_head = [](const Head& head) -> Status {
    if (head.content_length() == 100u && *head.header("content-type") == "image/png") return fail("seen");
    return {};
  };
  auto refused = send(checked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FailureKind::Refused);
  EXPECT_EQ(refused.error().message, "seen");
}

TEST(HttpStatus, ReasonPhrases) {
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(401), "401 Unauthorized");
  EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace plixta::cloud::http
