/*
 * Tests the token refresher against a scripted HTTP server playing the auth backend, and against a
 * fake credential store holding the session. Each fixture test stores a session, swaps `reply` to
 * script what the refresh grant answers, then drives `get_valid_access_token` through `token()`.
 * `refreshes()` counts refresh-grant requests, and events from the channel are collected under a
 * mutex because callers may run on runtime threads. Together the tests pin down when a refresh
 * happens, what is sent and stored, how failed answers are classified, and what the refresher
 * keeps in memory between calls.
 */
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <future>
#include <thread>
#include <mutex>
#include <vector>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/token_refresh/token_refresh.hpp"
#include "events/events.hpp"
#include "json/json.hpp"
#include "support/fake_credential_store.hpp"
#include "support/run_task.hpp"
#include "support/scripted_http_server.hpp"

namespace plixta::cloud {
namespace {

using testing::Reply;
using testing::ScriptedHttpServer;
using testing::SeenRequest;

// Builds a successful refresh-grant body whose user carries a `created_at`. With `expires_in` 0
// the new session is already expiring, so the next caller refreshes again.
std::string token_answer(const std::string& access, const std::string& refresh, int expires_in = 3600) {
  return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","expires_in":)" +
         std::to_string(expires_in) + R"(,"token_type":"bearer","user":{"id":"u1","created_at":"2024-01-01"}})";
}

// Gives an RFC 3339 time relative to now. 600 lands outside the five-minute window and is served
// as is, while 10 or 100 lands inside it and forces a refresh.
std::string in_seconds(int seconds) { return time::format_rfc3339(time::now() + std::chrono::seconds(seconds)); }

// A backend whose refresh grant answers with `reply`, and a credential store holding a session.
class TokenRefreshTest : public ::testing::Test {
 protected:
  // Points the backend URL and anon key at the scripted server; the third `setenv` argument of 1
  // overwrites values left by earlier tests.
  void SetUp() override {
    ::setenv("PLIXTA_SUPABASE_URL", server.base().c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", "anon-key", 1);
    // Every emitted event is recorded as "name compact-json", so later tests can compare whole
    // lines.
    channel->connect([this](std::string_view name, const json::Value& payload) {
      std::lock_guard lock(mutex);
      events.push_back(std::string(name) + " " + json::write_compact(payload));
    });
  }
  // Disconnecting drops the callback that captures `this`, so no later emission reaches a fixture
  // that is gone.
  void TearDown() override { channel->connect(nullptr); }

  // The default refresh token "r0" is what the refresh request is expected to carry in its body.
  void store_session(std::string access, std::string expires_at, std::string refresh = "r0") {
    fake->set("access_token", std::move(access));
    fake->set("refresh_token", std::move(refresh));
    fake->set("expires_at", std::move(expires_at));
  }
  Result<std::string> token() { return testing::run_to_end(refresher.get_valid_access_token()); }
  // Only requests to the refresh-grant path are counted.
  std::size_t refreshes() const { return server.count("/auth/v1/token?grant_type=refresh_token"); }
  std::vector<std::string> seen_events() {
    std::lock_guard lock(mutex);
    return events;
  }

  std::mutex mutex;
  // Declared before `server` because the server's handler calls through `reply`, and a test can
  // replace `reply` at any point before a request is made.
  std::function<Reply(const SeenRequest&)> reply = [](const SeenRequest&) {
    return Reply::json(200, token_answer("n.e.w", "r1"));
  };
  ScriptedHttpServer server{[this](const SeenRequest& r) { return reply(r); }};
  // Members are built in declaration order: the fake, then the session store over it, then the
  // channel, then the refresher, which needs both.
  std::shared_ptr<testing::FakeCredentialStore> fake = std::make_shared<testing::FakeCredentialStore>();
  std::shared_ptr<auth::SessionStore> store = std::make_shared<auth::SessionStore>(fake);
  std::shared_ptr<events::Channel> channel = std::make_shared<events::Channel>();
  TokenRefresher refresher{store, channel, http::Options{std::chrono::milliseconds(2000)}};
  std::vector<std::string> events;
};

// The rule is expiry within 300 seconds inclusive. 00:05:00 is exactly 300 s after `now` and
// counts as expiring, while 00:05:01 does not. A lowercase "t" with "Z" still parses. A missing,
// empty, unparseable or date-only value counts as expiring. A JWT shape means exactly three
// dot-separated parts, and empty parts are allowed.
TEST(TokenExpiry, RefreshesWithinFiveMinutesOrWithoutAReadableExpiry) {
  const auto now = *time::parse_rfc3339("2025-01-01T00:00:00+00:00");
  EXPECT_TRUE(is_token_expiring("2025-01-01T00:05:00+00:00", now));
  EXPECT_FALSE(is_token_expiring("2025-01-01T00:05:01+00:00", now));
  EXPECT_FALSE(is_token_expiring("2025-01-01t00:10:00Z", now));
  EXPECT_TRUE(is_token_expiring(std::nullopt, now));
  EXPECT_TRUE(is_token_expiring("", now));
  EXPECT_TRUE(is_token_expiring("soon", now));
  EXPECT_TRUE(is_token_expiring("2025-01-02", now));
  EXPECT_TRUE(has_jwt_shape("a..c"));
  EXPECT_FALSE(has_jwt_shape("abc"));
  EXPECT_FALSE(has_jwt_shape("a.b.c.d"));
}

TEST_F(TokenRefreshTest, AFreshStoredTokenIsAnsweredWithoutARequest) {
  store_session("a.b.c", in_seconds(600));
  EXPECT_EQ(token(), "a.b.c");
  EXPECT_EQ(refreshes(), 0u);
  EXPECT_TRUE(seen_events().empty());
}

// Without a stored refresh token the call fails as not authenticated and sends nothing. A fresh
// token that lacks three parts is refreshed anyway.
TEST_F(TokenRefreshTest, MissingTokensAndBadShapes) {
  fake->set("access_token", "a.b.c");
  fake->set("expires_at", in_seconds(600));
  EXPECT_EQ(token(), fail(std::string(kNotAuthenticated)));
  store_session("not-a-jwt", in_seconds(600));
  EXPECT_EQ(token(), "n.e.w");  // the shape forces a refresh
  EXPECT_EQ(refreshes(), 1u);
}

// The refresh is a POST with only the refresh token in its body, the anon key in `apikey`, and no
// `authorization` header. The rotated pair is stored before the answer is returned, and the email
// entry is written empty.
TEST_F(TokenRefreshTest, ARefreshStoresTheRotatedSessionBeforeAnsweringAndEmitsTheEvent) {
  store_session("a.b.c", in_seconds(100));
  EXPECT_EQ(token(), "n.e.w");
  const auto sent = server.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, R"({"refresh_token":"r0"})");
  EXPECT_EQ(*sent.header("apikey"), "anon-key");
  EXPECT_EQ(sent.header("authorization"), nullptr);
  EXPECT_EQ(fake->get("refresh_token"), "r1");
  EXPECT_EQ(fake->get("access_token"), "n.e.w");
  EXPECT_EQ(fake->get("user_email"), "");
  EXPECT_EQ(seen_events(), std::vector<std::string>{R"(auth-token-changed {"access_token":"n.e.w"})"});
}

// Fifty coroutines are spawned on the runtime while the scripted reply sleeps for 50 ms. All of
// them must get the new token from one request and one attempt.
TEST_F(TokenRefreshTest, FiftyConcurrentCallersShareOneRefresh) {
  store_session("a.b.c", in_seconds(10));
  reply = [](const SeenRequest&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // keeps the attempt open while callers pile up
    return Reply::json(200, token_answer("n.e.w", "r1"));
  };
  std::vector<std::future<Result<std::string>>> calls;
  for (int i = 0; i < 50; ++i) {
    calls.push_back(boost::asio::co_spawn(runtime::io_executor(), refresher.get_valid_access_token(),
                                          boost::asio::use_future));
  }
  for (auto& call : calls) EXPECT_EQ(call.get(), "n.e.w");
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(refresher.attempts(), 1u);
}

TEST_F(TokenRefreshTest, AnswersAreClassifiedIntoRejectionAndNoVerdict) {
  struct Case {
    int status;
    std::string body;
    std::string_view answer;
  };
  // 400 and 401 count as rejection only with the exact lowercase `invalid_grant` or
  // `refresh_token_already_used` in JSON. Other statuses, plain text, uppercase text, server
  // errors and rate limits give no verdict. A 200 that is not JSON, or whose user lacks
  // `created_at`, is unreadable.
  const Case cases[] = {
      {400, R"({"error_code":"refresh_token_already_used"})", kSessionExpired},
      {401, R"({"error":"invalid_grant"})", kSessionExpired},
      {403, R"({"error_code":42,"error":"invalid_grant"})", kNoVerdict},
      {400, "invalid_grant", kNoVerdict},
      {402, R"({"error":"invalid_grant"})", kNoVerdict},
      {400, R"({"error":"INVALID_GRANT"})", kNoVerdict},
      {500, "", kNoVerdict},
      {429, "", kNoVerdict},
      {200, "not json", auth::kAuthUnreadable},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":1,"token_type":"t","user":{"id":"u"}})",
       auth::kAuthUnreadable},
  };
  for (const auto& c : cases) {
    reply = [&](const SeenRequest&) { return Reply::json(c.status, c.body); };
    // Each case gets its own refresh token: the pointer difference gives its index, so the tokens
    // run "r-0", "r-1" and so on.
    store_session("a.b.c", in_seconds(10), "r-" + std::to_string(&c - cases));
    EXPECT_EQ(token(), fail(std::string(c.answer))) << c.status << " " << c.body;
    EXPECT_EQ(fake->get("access_token"), "a.b.c");  // the stored session stays
  }
  EXPECT_TRUE(seen_events().empty());
}

// A dropped connection and a reply that never comes both surface as unreachable.
TEST_F(TokenRefreshTest, UnreachableServerAndDroppedOrSlowAnswers) {
  store_session("a.b.c", in_seconds(10), "r-drop");
  reply = [](const SeenRequest&) { return Reply{.drop = true}; };
  EXPECT_EQ(token(), fail(std::string(auth::kAuthUnreachable)));
  store_session("a.b.c", in_seconds(10), "r-slow");
  reply = [](const SeenRequest&) { return Reply{.hang = true}; };
  EXPECT_EQ(token(), fail(std::string(auth::kAuthUnreachable)));
}

// Storing `user_id` fails after the new refresh token was already written, so the call reports a
// keyring error and emits no event. The refreshed session is still held in memory: the second call
// answers from it without a request, and only then emits the event.
TEST_F(TokenRefreshTest, AnUnstoredSessionIsReusedWhileFreshAndItsTokenStaysUnspent) {
  store_session("a.b.c", in_seconds(10));
  fake->fail_entry("user_id");
  auto first = token();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "PLATFORM_KEYRING_UNAVAILABLE: Failed to store user ID: store refused");
  EXPECT_TRUE(seen_events().empty());
  // The store holds the new refresh token but the old access token and expiry.
  EXPECT_EQ(fake->get("refresh_token"), "r1");
  EXPECT_EQ(token(), "n.e.w");  // from the last refresh, without a request
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(seen_events().size(), 1u);
}

// The second call starts from a store still holding "r0", but the refresher sends "r1" because it
// remembers that "r0" was already rotated.
TEST_F(TokenRefreshTest, ASpentTokenIsReplacedByTheLatestSessionsToken) {
  int n = 0;
  reply = [&](const SeenRequest&) {
    ++n;
    return Reply::json(200, token_answer("n.e." + std::to_string(n), "r" + std::to_string(n), 0));
  };
  store_session("a.b.c", in_seconds(10), "r0");
  EXPECT_EQ(token(), "n.e.1");  // expires at once, so the next caller refreshes again
  store_session("a.b.c", in_seconds(10), "r0");  // a caller that read the spent token earlier
  EXPECT_EQ(token(), "n.e.2");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].body, R"({"refresh_token":"r1"})");

  // Once the refresh state is reset, that memory is gone and "r0" is sent unchanged.
  testing::run_to_end(refresher.reset_refresh_state());
  store_session("a.b.c", in_seconds(10), "r0");
  EXPECT_EQ(token(), "n.e.3");
  EXPECT_EQ(server.requests().at(2).body, R"({"refresh_token":"r0"})");  // after a reset it goes out unchanged
}

}  // namespace
}  // namespace plixta::cloud
