// Sign-in, restore and sign-out against the local backend, with the
// credential store in memory and a data root of the test's own.
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/session/session.hpp"
#include "events/events.hpp"
#include "session_fixture.hpp"
#include "support/run_task.hpp"
#include "sync_lock/sync_lock.hpp"
#include "user_data/user_data.hpp"

namespace plixta::cloud::session {
namespace {

using testing::run_to_end;

// sign_in sends the password to the backend, keeps the session in `store`, makes the account the
// current user and announces the new access token.
TEST_F(SessionTest, PasswordSignInHandsTheSessionOver) {
  auto session = run_to_end(sign_in(services, "ada@example.com", "correct horse"));
  ASSERT_TRUE(session) << session.error();
  const std::string answer = json::write_compact(session_json(*session));
  // Neither token appears in the answer handed out; only the stored entries hold them.
  EXPECT_EQ(answer.find("token"), std::string::npos);
  EXPECT_TRUE(answer.starts_with(R"({"userId":")" + ada + R"(","expiresAt":")")) << answer;
  // The expiry is written as RFC 3339 with a UTC offset.
  EXPECT_TRUE(session->expires_at.ends_with("+00:00"));
  EXPECT_EQ(fake->get("user_id"), ada);
  EXPECT_EQ(fake->get("refresh_token"), session->refresh_token);
  EXPECT_EQ(fake->get("user_email"), "ada@example.com");
  EXPECT_EQ(user_data::current_user_id(), ada);
  EXPECT_EQ(events_named("auth-token-changed"),
            std::vector<std::string>{R"({"access_token":")" + session->access_token + R"("})"});
}

// A refused sign-in must store no entry, set no current user and send no token event; `sent` says
// whether the e-mail passed the local check and reached /auth/v1/token.
TEST_F(SessionTest, RefusedSignInsLeaveNothingBehind) {
  seed("new@example.com", false);
  struct Case {
    std::string email, password;
    std::string fault;  // JSON, empty for none
    std::string expected;
    bool sent;
  };
  // Fault statuses map to fixed messages: 429 to too many attempts, 503 to no verdict, and a 200
  // whose body holds only an access token to the unreadable answer. Only the empty string counts
  // as empty, so three spaces fail the format check instead.
  const std::vector<Case> cases{
      {"ada@example.com", "wrong", "", std::string(kInvalidCredentials), true},
      {"nobody@example.com", "correct horse", "", std::string(kInvalidCredentials), true},
      {"ada@example.com", "", "", std::string(kInvalidCredentials), true},
      {"new@example.com", "correct horse", "", std::string(kEmailNotConfirmed), true},
      {"ada@example.com", "correct horse", R"({"path":"/auth/v1/token","status":429})", std::string(kTooManyAttempts), true},
      {"ada@example.com", "correct horse", R"({"path":"/auth/v1/token","status":503})", std::string(kNoVerdict), true},
      {"ada@example.com", "correct horse",
       R"({"path":"/auth/v1/token","status":200,"body":{"access_token":"x"}})", std::string(auth::kAuthUnreadable),
       true},
      {"", "correct horse", "", "Email cannot be empty", false},
      {"   ", "correct horse", "", "Invalid email format", false},
      {"ada@example.", "correct horse", "", "Invalid email format", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.expected);
    // The previous case's faults are deleted first, so each case sees only its own.
    backend->control("DELETE", "/faults");
    if (!c.fault.empty()) backend->control("POST", "/faults", *json::parse(c.fault));
    backend->clear_journal();
    auto session = run_to_end(sign_in(services, c.email, c.password));
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(), c.expected);
    // Requests refused by the local e-mail check never reach the backend, so they add nothing to
    // the journal.
    EXPECT_EQ(backend->journal_count("POST", "/auth/v1/token"), c.sent ? 1u : 0u);
    EXPECT_TRUE(store_empty());
    EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  }
  EXPECT_TRUE(events_named("auth-token-changed").empty());
}

TEST_F(SessionTest, EmailRule) {
  // 242 letters plus the 12 characters of "@example.com" make 254, the longest accepted; one more
  // letter gives 255 and the length error.
  const std::string at_limit = std::string(254 - 12, 'a') + "@example.com";
  EXPECT_TRUE(validate_email(at_limit));
  EXPECT_EQ(validate_email("a" + at_limit).error(), "Email exceeds maximum length of 254 characters");
  for (std::string_view bad : {"ada.example.com", "@example.com", "ada@", "ada@example", "ada@.example.com"}) {
    EXPECT_EQ(validate_email(bad).error(), "Invalid email format") << bad;
  }
  // The rule stays loose: a second @, a leading space and non-ASCII letters all pass.
  for (std::string_view good : {"ada@@example.com", "ada@ex@ample.com", " ada@example.com", "ädä@example.com"}) {
    EXPECT_TRUE(validate_email(good)) << good;
  }
}

// Both sign-ins run at once on the I/O executor; whichever stores last, every checked entry and
// the current user must belong to one account, never a mix of the two.
TEST_F(SessionTest, OverlappingSignInsStoreOneWholeSession) {
  seed("bob@example.com", true);
  auto first = boost::asio::co_spawn(runtime::io_executor(), sign_in(services, "ada@example.com", "correct horse"),
                                     boost::asio::use_future);
  auto second = boost::asio::co_spawn(runtime::io_executor(), sign_in(services, "bob@example.com", "correct horse"),
                                      boost::asio::use_future);
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a && b);
  // The stored user id picks the winner, and the other entries are then compared with that same
  // session.
  const auto& winner = fake->get("user_id") == a->user_id ? *a : *b;
  EXPECT_EQ(fake->get("refresh_token"), winner.refresh_token);
  EXPECT_EQ(fake->get("access_token"), winner.access_token);
  EXPECT_EQ(fake->get("user_email"), winner.user_email);
  EXPECT_EQ(user_data::current_user_id(), winner.user_id);
}

TEST_F(SessionTest, RestoreWithNothingStoredSignsOutLocally) {
  const fs::path folder = seed_folder();
  ASSERT_TRUE(user_data::set_current_user(ada));
  // Without a user id, the leftover refresh token does not count as a session, so restore signs
  // out locally: the current user is cleared and the shared board is purged.
  fake->set("refresh_token", "left over");  // no user id: no session
  auto status = run_to_end(restore_session(services));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(json::write_compact(status_json(*status)), R"({"isAuthenticated":false,"needsRefresh":false})");
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-shared.json"));
}

TEST_F(SessionTest, UnreadableStoreIsNoVerdictAndPurgesNothing) {
  const fs::path folder = seed_folder();
  ASSERT_TRUE(user_data::set_current_user(ada));
  // A store that cannot be read yields an error, not a signed-out status, so the current user and
  // the folder stay as they were.
  fake->fail_reads("the collection is locked");
  auto status = run_to_end(restore_session(services));
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().starts_with("PLATFORM_KEYRING_UNAVAILABLE")) << status.error();
  EXPECT_EQ(user_data::current_user_id(), ada);
  EXPECT_TRUE(fs::exists(folder / "boards" / "board-shared.json"));
}

TEST_F(SessionTest, RestoreOfAStoredSession) {
  store_session_of_ada(false);
  auto fresh = run_to_end(restore_session(services));
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(json::write_compact(status_json(*fresh)),
            R"({"isAuthenticated":true,"userId":")" + ada + R"(","email":"ada@example.com","needsRefresh":false})");
  // A session that is not yet due is accepted without asking the backend, as the absence of any
  // token request shows.
  EXPECT_EQ(backend->journal_count("POST", "/auth/v1/token"), 0u);
  EXPECT_EQ(user_data::current_user_id(), ada);

  // A session without an e-mail is still a session.
  fake->set("user_email", "");
  // With an empty e-mail only the email key drops out of the status; the session still counts as
  // authenticated.
  auto no_email = run_to_end(restore_session(services));
  ASSERT_TRUE(no_email);
  EXPECT_EQ(json::write_compact(status_json(*no_email)),
            R"({"isAuthenticated":true,"userId":")" + ada + R"(","needsRefresh":false})");

  // A due session makes restore spend its refresh token: the stored one changes and exactly one
  // token event is sent.
  store_session_of_ada(true);
  const auto spent = fake->get("refresh_token");
  auto refreshed = run_to_end(restore_session(services));
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_TRUE(refreshed->is_authenticated);
  EXPECT_FALSE(refreshed->needs_refresh);
  EXPECT_NE(fake->get("refresh_token"), spent);
  EXPECT_EQ(events_named("auth-token-changed").size(), 1u);
}

TEST_F(SessionTest, RestoreWhenTheRefreshFails) {
  store_session_of_ada(true);
  // When the token request is dropped there is no answer, so restore keeps the session, stays
  // authenticated and sets needs_refresh instead of signing out.
  fault({{"path", "/auth/v1/token"}, {"drop", true}});
  auto offline = run_to_end(restore_session(services));
  ASSERT_TRUE(offline) << offline.error();
  EXPECT_TRUE(offline->is_authenticated);
  EXPECT_TRUE(offline->needs_refresh);
  EXPECT_FALSE(store_empty());

  backend->control("DELETE", "/faults");
  const fs::path folder = seed_folder();
  // Once the user is deleted, the backend refuses the refresh. That answer is a verdict: the store
  // is cleared, the user is signed out, the shared board is purged and a null token is announced.
  backend->control("DELETE", "/users/" + ada);  // the grant is gone
  auto revoked = run_to_end(restore_session(services));
  ASSERT_TRUE(revoked) << revoked.error();
  EXPECT_FALSE(revoked->is_authenticated);
  EXPECT_TRUE(store_empty());
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-shared.json"));
  EXPECT_EQ(events_named("auth-token-changed").back(), R"({"access_token":null})");
}

TEST_F(SessionTest, SignOutRevokesClearsAndPurges) {
  store_session_of_ada(false);
  const fs::path folder = seed_folder();
  ASSERT_TRUE(user_data::set_current_user(ada));
  ASSERT_TRUE(run_to_end(sign_out(services)));
  // The revoke reaches the backend once before the local store is cleared and the folder purged.
  EXPECT_EQ(backend->journal_count("POST", "/auth/v1/logout"), 1u);
  EXPECT_TRUE(store_empty());
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  // The user's own board is released to local/, the shared one deleted.
  const fs::path local = *user_data::local_data_dir();
  EXPECT_TRUE(fs::exists(local / "boards" / "board-own.json"));
  EXPECT_NE(read(local / "boards.json").find("\"own\""), std::string::npos);
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-own.json"));
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-shared.json"));
  const std::string index = read(folder / "boards.json");
  EXPECT_EQ(index.find("\"own\""), std::string::npos);
  EXPECT_EQ(index.find("\"shared\""), std::string::npos);
  // The purge event counts only the shared board; the own board was moved, not purged.
  EXPECT_EQ(events_named("team-boards-purged"), std::vector<std::string>{R"({"count":1,"boardNames":["Mood"]})"});
  EXPECT_EQ(events_named("auth-token-changed").back(), R"({"access_token":null})");
}

TEST_F(SessionTest, SignOutFailsWhenAnEntryCannotBeDeleted) {
  store_session_of_ada(false);
  const fs::path folder = seed_folder();
  ASSERT_TRUE(user_data::set_current_user(ada));
  // With one removal refused, sign-out fails before touching the data: the user stays current, the
  // shared board remains and no token event is sent.
  fake->fail_remove("user_id");
  auto signed_out = run_to_end(sign_out(services));
  ASSERT_FALSE(signed_out);
  EXPECT_TRUE(signed_out.error().starts_with("PLATFORM_KEYRING_UNAVAILABLE")) << signed_out.error();
  EXPECT_EQ(user_data::current_user_id(), ada);
  EXPECT_TRUE(fs::exists(folder / "boards" / "board-shared.json"));
  EXPECT_TRUE(events_named("auth-token-changed").empty());
}

TEST_F(SessionTest, SignOutWaitsForARunningSync) {
  store_session_of_ada(false);
  const fs::path folder = seed_folder();
  ASSERT_TRUE(user_data::set_current_user(ada));
  // The test holds the sync lock first, so sign-out has to wait on it.
  auto sync = run_to_end(sync_lock::sync_in_progress().lock());
  auto signing_out = boost::asio::co_spawn(runtime::io_executor(), sign_out(services), boost::asio::use_future);
  // The revoke runs before the wait; the data folder is not touched while the sync holds the lock.
  while (backend->journal_count("POST", "/auth/v1/logout") == 0) std::this_thread::yield();
  EXPECT_EQ(user_data::current_user_id(), ada);
  EXPECT_TRUE(fs::exists(folder / "boards" / "board-shared.json"));
  // Releasing the lock lets sign-out go on to clear the current user and purge the folder.
  sync.unlock();
  ASSERT_TRUE(signing_out.get());
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  EXPECT_FALSE(fs::exists(folder / "boards" / "board-shared.json"));
}

}  // namespace
}  // namespace plixta::cloud::session
