// The browser sign-in against the local backend. The "browser" is either
// xdg-open running the $BROWSER script (which follows the authorize redirect
// to our listener like a real browser) or an opener of the test's own that
// keeps the address and does what the case needs.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "cloud/commands/cloud_commands.hpp"
#include "cloud/oauth/google_sign_in.hpp"
#include "data_location/commands.hpp"
#include "data_location/move_testing.hpp"
#include "dispatch/dispatcher.hpp"
#include "platform/xdg_open/xdg_open.hpp"
#include "runtime/data_location_gate.hpp"
#include "session_fixture.hpp"
#include "support/run_task.hpp"

namespace plixta::cloud::oauth {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plixta::testing::run_to_end;
using session::SessionTest;

// Remembers the addresses it is asked to open; optionally runs `then` on a thread of its own.
class RecordingOpener final : public platform::Opener {
 public:
  // Optional action run with each opened address on a detached thread, so open_url never waits for
  // it even when the action blocks on the listener.
  std::function<void(const std::string&)> then;
  // Records the address under the lock, wakes any wait_for, starts then if set, and always reports
  // success through done.
  void open_url(std::string url, platform::Done done) override {
    {
      std::lock_guard lock(mutex_);
      urls_.push_back(url);
    }
    changed_.notify_all();
    // then is copied into the thread, so a later reassignment by the test does not touch an action
    // already started.
    if (then) std::thread([f = then, url] { f(url); }).detach();
    done({});
  }
  // Paths are accepted and ignored.
  void open_path(std::string, platform::Done done) override { done({}); }
  void reveal_path(std::string, platform::Done done) override { done({}); }

  // The n-th address opened (from 1), waiting for it.
  std::string wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    // Blocks until at least n addresses have been recorded; n counts from 1, so wait_for(1)
    // returns the first.
    changed_.wait(lock, [&] { return urls_.size() >= n; });
    return urls_[n - 1];
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return urls_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> urls_;
};

// Percent-decodes text and turns "+" into a space, so "the%20code" becomes "the code"; a "%" with
// fewer than two characters after it is copied as it is.
std::string decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The decoded value of `name` in an address's query.
std::string query_value(std::string_view url, std::string_view name) {
  // Matches "name=" only right after "?" or "&", so a parameter whose name merely ends in name is
  // not taken; the "?" form is tried first.
  const std::string key = std::string(name) + "=";
  std::size_t at = url.find("?" + key);
  if (at == std::string_view::npos) at = url.find("&" + key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + 1 + key.size();
  // The value runs to the next "&", or to the end when find gives npos, since substr clamps the
  // length. An absent name gives an empty string.
  return decode(url.substr(start, url.find('&', start) - start));
}

// Sends a blocking GET and reports the status as text, or the error message when no answer came.
std::string fetch(std::string url) {
  auto answer = http::Client().send_blocking(http::Request{.url = std::move(url)});
  return answer ? std::to_string(answer->head.status) : answer.error().message;
}

class GoogleSignInTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // $BROWSER is set to the follow-authorize script under the directory named by
    // PLIXTA_TEST_SOURCE_DIR, which must be set.
    const std::string script = std::string(std::getenv("PLIXTA_TEST_SOURCE_DIR")) + "/tests/cloud/follow-authorize";
    ::setenv("BROWSER", script.c_str(), 1);
    // No desktop: xdg-open hands the address to $BROWSER.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"}) ::unsetenv(name);
    // Tells the backend which account its next OAuth round trip signs in.
    sign_in_as("ada@example.com");
  }
  void sign_in_as(std::string email) {
    backend->control("POST", "/oauth", json::Value(json::Object{{"email", std::move(email)}}));
  }
  // OAuth services sharing the session services and the one pending slot, with the chosen browser
  // and callback timeout.
  OAuthServices with(std::shared_ptr<platform::Opener> browser, std::chrono::milliseconds timeout = kOAuthTimeout) {
    return OAuthServices{services, pending, std::move(browser), timeout};
  }
  // Spawns the sign-in on the runtime's executor and returns a future, so a test can act while it
  // waits, unlike run_to_end.
  auto start(OAuthServices s, std::string provider = "google", std::optional<std::string> expected = std::nullopt) {
    return boost::asio::co_spawn(runtime::io_executor(),
                                 sign_in_with_oauth(std::move(s), std::move(provider), std::move(expected)),
                                 boost::asio::use_future);
  }
  // Waits (bounded) until the backend has seen `count` logouts.
  bool logouts_reach(std::size_t count) {
    // Up to 400 polls 50 ms apart, about 20 seconds.
    for (int i = 0; i < 400; ++i) {
      if (backend->journal_count("POST", "/auth/v1/logout") >= count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  static bool port_refuses(const std::string& authorize_url) {
    const std::string redirect = query_value(authorize_url, "redirect_to");
    const std::string port = redirect.substr(redirect.rfind(':') + 1, redirect.find('/', 8) - redirect.rfind(':') - 1);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<std::uint16_t>(std::stoi(port))}, ec);
    return static_cast<bool>(ec);
  }

  // One pending slot shared by every sign-in of a test, so a newer sign-in or cancel() reaches the
  // one waiting.
  std::shared_ptr<PendingSignIn> pending = std::make_shared<PendingSignIn>();
};

TEST_F(GoogleSignInTest, TheBrowserRoundTripSignsIn) {
  // The full round trip through xdg-open and the script: authorize, redirect to the listener, code
  // exchange and storing the session.
  auto session = run_to_end(sign_in_with_oauth(with(platform::xdg_open_opener()), "google", std::nullopt));
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->user_id, ada);
  EXPECT_EQ(json::write_compact(session::session_json(*session)),
            R"({"userId":")" + ada + R"(","expiresAt":")" + session->expires_at + R"(","email":"ada@example.com"})");
  EXPECT_EQ(fake->get("user_id"), ada);
  EXPECT_EQ(fake->get("refresh_token"), session->refresh_token);
  EXPECT_EQ(user_data::current_user_id(), ada);
  // One auth-token-changed event for the one sign-in.
  EXPECT_EQ(events_named("auth-token-changed").size(), 1u);

  // What the browser was sent to, and what the code was exchanged with.
  const json::Value journal = backend->control("GET", "/journal");
  std::string authorize, exchange;
  // Picks the authorize path and the body of the PKCE exchange from the backend's journal; a later
  // match overwrites an earlier one.
  for (const auto& e : *journal.if_array()) {
    const std::string& path = *e.find("path")->if_string();
    if (path.starts_with("/auth/v1/authorize")) authorize = path;
    if (path == "/auth/v1/token?grant_type=pkce") exchange = *e.find("body")->if_string();
  }
  EXPECT_TRUE(authorize.starts_with("/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A"))
      << authorize;
  EXPECT_TRUE(authorize.ends_with("&code_challenge_method=s256")) << authorize;
  const std::string redirect = query_value(authorize, "redirect_to");
  // The state inside the redirect address is 22 characters long.
  EXPECT_EQ(query_value(redirect, "state").size(), 22u) << redirect;
  const std::string challenge = query_value(authorize, "code_challenge");
  const auto body = json::parse(exchange);
  ASSERT_TRUE(body) << exchange;
  // The exchange body is a JSON object whose first key is auth_code.
  EXPECT_EQ(exchange.find(R"({"auth_code":")"), 0u) << exchange;
  const std::string verifier = *body->find("code_verifier")->if_string();
  EXPECT_EQ(verifier.size(), 43u);
  // The verifier sent with the exchange must hash to the challenge sent with authorize, which ties
  // the two requests of one sign-in together.
  EXPECT_EQ(code_challenge_of(verifier), challenge);
  EXPECT_EQ(challenge.size(), 43u);
}

TEST_F(GoogleSignInTest, AnAccountWithoutAnEmailIsStillSignedIn) {
  // A token answer whose user has no e-mail.
  json::Value tokens = backend->control("POST", "/sessions", json::Value(json::Object{{"email", "ada@example.com"}}));
  json::Object user;
  for (auto& [key, value] : *tokens.find("user")->if_object()) {
    if (key != "email") user.push_back(key, value);
  }
  json::Object answer;
  for (auto& [key, value] : *tokens.if_object()) answer.push_back(key, key == "user" ? json::Value(user) : value);
  // The copy replaces the backend's token answer once, for the exchange of the next sign-in.
  fault({{"path", "/auth/v1/token"}, {"status", 200}, {"body", json::Value(std::move(answer))}, {"times", 1}});

  auto session = run_to_end(sign_in_with_oauth(with(platform::xdg_open_opener()), "google", std::nullopt));
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->user_email, "");
  EXPECT_TRUE(json::write_compact(session::session_json(*session)).ends_with(R"(","email":""})"));

  // The next start finds the session by its user id alone.
  user_data::clear_current_user();
  auto restored = run_to_end(session::restore_session(services));
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(json::write_compact(session::status_json(*restored)),
            R"({"isAuthenticated":true,"userId":")" + ada + R"(","needsRefresh":false})");
  EXPECT_EQ(user_data::current_user_id(), ada);
}

TEST_F(GoogleSignInTest, RefusalsLeaveNoSessionBehind) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string expected;
  };
  // Provider errors pass through as "OAUTH_PROVIDER_ERROR:<error>:<code>", with "unknown" when no
  // code is given; refused, unreachable and unreadable exchanges each have their own text.
  const std::vector<Case> cases{
      {"provider error", [&] { backend->control("POST", "/oauth", *json::parse(R"({"error":"access_denied"})")); },
       "OAUTH_PROVIDER_ERROR:access_denied:unknown"},
      {"provider error with a code",
       [&] { backend->control("POST", "/oauth", *json::parse(R"({"error":"server_error","error_code":"E_42"})")); },
       "OAUTH_PROVIDER_ERROR:server_error:E_42"},
      {"exchange refused", [&] { fault({{"path", "/auth/v1/token"}, {"status", 400}}); },
       "Could not complete sign-in. Please try again."},
      {"exchange unreachable", [&] { fault({{"path", "/auth/v1/token"}, {"drop", true}}); },
       "Could not reach the authentication server. Check your connection and try again."},
      {"exchange unreadable", [&] { fault({{"path", "/auth/v1/token"}, {"status", 200}, {"body", "{}"}}); },
       "Could not read the response from the authentication server. Please try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults from the previous case are cleared and the next round trip armed before each case.
    backend->control("DELETE", "/faults");
    sign_in_as("ada@example.com");
    c.arrange();
    auto session = run_to_end(sign_in_with_oauth(with(platform::xdg_open_opener()), "google", std::nullopt));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), c.expected);
    EXPECT_TRUE(store_empty());
    EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  }
  // No refused case ever announced a token change.
  EXPECT_TRUE(events_named("auth-token-changed").empty());
}

TEST_F(GoogleSignInTest, AForgedOrReusedCodeIsRefusedByTheExchange) {
  auto opener = std::make_shared<RecordingOpener>();
  std::string used_code;
  // The action gets the authorize address and calls the listener directly at its redirect_to, so
  // the backend's authorize step is never visited.
  opener->then = [&](const std::string& authorize) {
    // The browser comes back with a code the backend never issued.
    const std::string redirect = query_value(authorize, "redirect_to");
    fetch(redirect + "&code=forged-code");
  };
  auto forged = run_to_end(sign_in_with_oauth(with(opener), "google", std::nullopt));
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error(), "Could not complete sign-in. Please try again.");

  // A code already spent on one sign-in is refused for the next.
  auto first = run_to_end(sign_in_with_oauth(with(platform::xdg_open_opener()), "google", std::nullopt));
  ASSERT_TRUE(first) << first.error();
  const json::Value journal = backend->control("GET", "/journal");
  // Keeps the code of the last PKCE exchange in the journal, the one the first sign-in spent.
  for (const auto& e : *journal.if_array()) {
    if (*e.find("path")->if_string() == "/auth/v1/token?grant_type=pkce") {
      used_code = *json::parse(*e.find("body")->if_string())->find("auth_code")->if_string();
    }
  }
  ASSERT_FALSE(used_code.empty());
  opener->then = [&](const std::string& authorize) { fetch(query_value(authorize, "redirect_to") + "&code=" + used_code); };
  auto reused = run_to_end(sign_in_with_oauth(with(opener), "google", std::nullopt));
  ASSERT_FALSE(reused);
  EXPECT_EQ(reused.error(), "Could not complete sign-in. Please try again.");
  // The refused reuse leaves the first sign-in's stored refresh token in place.
  EXPECT_EQ(fake->get("refresh_token"), first->refresh_token);
}

TEST_F(GoogleSignInTest, ABrowserThatNeverReturnsTimesOutAndClosesTheListener) {
  auto opener = std::make_shared<RecordingOpener>();
  // The recording opener never calls the listener, so the 1 s timeout ends the wait.
  auto session = run_to_end(sign_in_with_oauth(with(opener, 1s), "google", std::nullopt));
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "OAUTH_TIMEOUT: no sign-in callback within 1s");
  // The listener's port no longer accepts once the timeout is reported.
  EXPECT_TRUE(port_refuses(opener->wait_for(1)));
  EXPECT_TRUE(store_empty());
}

TEST_F(GoogleSignInTest, CancelAndANewerSignInEndTheWaitingOne) {
  auto opener = std::make_shared<RecordingOpener>();
  auto first = start(with(opener));
  // Waits until the first sign-in has opened its browser, so its listener is up before the second
  // starts.
  const std::string first_url = opener->wait_for(1);
  // A newer sign-in cancels the older one.
  auto second = start(with(opener));
  EXPECT_EQ(first.get().error(), "OAUTH_CANCELLED: sign-in was cancelled");
  EXPECT_TRUE(port_refuses(first_url));
  // The second sign-in's browser is open before cancel, so cancel ends a sign-in that is waiting.
  opener->wait_for(2);
  pending->cancel();
  EXPECT_EQ(second.get().error(), "OAUTH_CANCELLED: sign-in was cancelled");
  EXPECT_TRUE(port_refuses(opener->wait_for(2)));
  // Nothing pending: cancelling again changes nothing.
  pending->cancel();
  EXPECT_TRUE(store_empty());
  // No sign-in ever reached the code exchange.
  EXPECT_EQ(backend->journal_count("POST", "/auth/v1/token"), 0u);
}

TEST_F(GoogleSignInTest, ASessionObtainedForACancelledSignInIsRevoked) {
  // The exchange is in flight when the user cancels: the answer comes at once,
  // and the session the server still hands out is signed out there.
  fault({{"path", "/auth/v1/token"}, {"delayMs", 1500}, {"times", 1}});
  auto opener = std::make_shared<RecordingOpener>();
  opener->then = [](const std::string& authorize) {
    // Follows the authorize redirect like the script does.
    fetch(authorize);
  };
  auto signing_in = start(with(opener));
  // Polls up to 400 times 10 ms apart until the backend has seen the exchange.
  for (int i = 0; i < 400 && backend->journal_count("POST", "/auth/v1/token") == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(backend->journal_count("POST", "/auth/v1/token"), 1u);
  pending->cancel();
  EXPECT_EQ(signing_in.get().error(), "OAUTH_CANCELLED: sign-in was cancelled");
  EXPECT_TRUE(store_empty());
  // The session issued after cancel is logged out without the caller waiting, hence the polling.
  EXPECT_TRUE(logouts_reach(1));
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
}

TEST_F(GoogleSignInTest, AnotherAccountThanTheExpectedOneIsRevokedAndNotStored) {
  // ada's session is stored and current, then bob is seeded and armed as the account the browser
  // returns.
  store_session_of_ada(false);
  ASSERT_TRUE(user_data::set_current_user(ada));
  const auto kept = fake->get("refresh_token");
  seed("bob@example.com", true);
  sign_in_as("bob@example.com");
  // ada is the expected user id, so bob's session must be refused.
  auto session = run_to_end(sign_in_with_oauth(with(platform::xdg_open_opener()), "google", ada));
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), "OAUTH_ACCOUNT_MISMATCH: signed in as a different account");
  // bob's session was logged out once, while ada's stored refresh token and current user stay.
  EXPECT_EQ(backend->journal_count("POST", "/auth/v1/logout"), 1u);
  EXPECT_EQ(fake->get("refresh_token"), kept);
  EXPECT_EQ(user_data::current_user_id(), ada);

  // The expected account itself is accepted.
  sign_in_as("ada@example.com");
  auto again = run_to_end(sign_in_with_oauth(with(platform::xdg_open_opener()), "google", ada));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(fake->get("refresh_token"), again->refresh_token);
}

// Waiting on the browser holds nothing a data move needs: a move started
// meanwhile runs to its end. A browser that comes back while a move copies
// is handed over after the move, so the session lands in the new location.
TEST_F(GoogleSignInTest, DataMovesRunWhileTheBrowserIsAwayAndTheSessionLandsInTheNewLocation) {
  auto opener = std::make_shared<RecordingOpener>();
  dispatch::CommandTable table;
  // Cloud and data location commands share the channel, and the cloud commands use the recording
  // opener.
  register_cloud_commands(table, make_cloud_services(fake, channel, opener));
  data_location::register_data_location_commands(table, channel);
  const auto start_command = [&](std::string name, std::string args) {
    dispatch::Request request;
    request.name = std::move(name);
    request.body = json::parse(args).value();
    // The promise is held by shared_ptr because the dispatcher's callback may run after
    // start_command has returned.
    auto answer = std::make_shared<std::promise<dispatch::Outcome>>();
    dispatch::Dispatcher(table).dispatch_or_reject(std::move(request),
                                                   [answer](dispatch::Outcome o) { answer->set_value(std::move(o)); });
    return answer->get_future();
  };
  // Creates the target and moves the data there, blocking until the move command answers.
  const auto move_to = [&](const fs::path& target) {
    fs::create_directories(target);
    return start_command("change_data_location",
                         "{\"newPath\":" + json::write_compact(json::Value(target.string())) + ",\"moveData\":true}")
        .get();
  };
  // A boards file in the current location, checked after both moves.
  write(root / "com.plixta.desktop" / "local" / "boards.json", R"({"version":"0.5.0","boards":[{"id":"b1"}]})");

  auto signing_in = start_command("sign_in_with_oauth", R"({"provider":"google"})");
  // Waits until the browser is opened, so the listener is waiting when the first move runs.
  const std::string authorize = opener->wait_for(1);
  auto first = move_to(root / "first");
  ASSERT_TRUE(first) << first.error();

  data_location::testing::after_copy([&](const fs::path&) {
    // Follows the redirect to the listener, whose page comes before the code exchange.
    EXPECT_EQ(fetch(authorize), "200");
    // Polls up to 6000 times 5 ms apart, about 30 seconds, until something waits on the data
    // location gate.
    for (int i = 0; i < 6000 && runtime::data_location_gate().waiting() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_GT(runtime::data_location_gate().waiting(), 0u);  // the hand-over waits for the move
  });
  auto second = move_to(root / "second");
  // Removes the hook so later moves run without it.
  data_location::testing::after_copy(nullptr);
  ASSERT_TRUE(second) << second.error();

  auto session = signing_in.get();
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(*std::get<json::Value>(*session).find("userId")->if_string(), ada);
  EXPECT_EQ(fake->get("user_id"), ada);
  // The session's user data lands under the second location.
  EXPECT_EQ(*user_data::current_data_dir(), root / "second" / "users" / ada);
  EXPECT_EQ(read(root / "second" / "local" / "boards.json"), R"({"version":"0.5.0","boards":[{"id":"b1"}]})");
}

TEST_F(GoogleSignInTest, OnlyGoogleIsOffered) {
  auto opener = std::make_shared<RecordingOpener>();
  // Provider names are matched exactly: no case folding and no trimming.
  for (std::string provider : {"Google", " google", "github"}) {
    auto session = run_to_end(sign_in_with_oauth(with(opener), provider, std::nullopt));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), "Unsupported sign-in provider") << provider;
  }
  // An unsupported provider is refused before any browser is opened.
  EXPECT_EQ(opener->count(), 0u);
}

TEST(AuthorizeAddress, OneSlashBeforeThePathAndTheParametersInOrder) {
  // Bases with zero, one or two trailing slashes all give one slash before /auth/v1/authorize.
  for (std::string base : {"http://127.0.0.1:9", "http://127.0.0.1:9/", "http://127.0.0.1:9//"}) {
    auto url = build_authorize_url(base, "google", "http://127.0.0.1:5/callback?state=s", "ch");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(*url,
              "http://127.0.0.1:9/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A5%2Fcallback"
              "%3Fstate%3Ds&code_challenge=ch&code_challenge_method=s256");
  }
  // A base that does not parse as an address is refused with this prefix.
  EXPECT_TRUE(build_authorize_url("not a url", "google", "r", "c").error().starts_with("Invalid Supabase URL: "));
  // RFC 7636, appendix B.
  EXPECT_EQ(code_challenge_of("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // 32 random bytes come back as 43 characters of the base64url alphabet without padding; two
  // draws must differ.
  auto a = secure_random_bytes(32);
  auto b = secure_random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 43u);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
}

}  // namespace
}  // namespace plixta::cloud::oauth
