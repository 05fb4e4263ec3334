// Sign-up and the password-reset request against the local backend.
#include <gtest/gtest.h>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/session/account_requests.hpp"
#include "session_fixture.hpp"
#include "support/run_task.hpp"

namespace plixta::cloud::session {
namespace {

using testing::run_to_end;

// Fifteen characters with an uppercase letter, lowercase letters and a digit, so it clears every
// rule tested below.
constexpr std::string_view kGoodPassword = "Correct horse 9";

// Rules are checked in a fixed order and only the first failure is reported: too short, too long,
// invalid characters, then a missing uppercase letter, lowercase letter and digit.
TEST(PasswordRule, FirstFailingTestAnswers) {
  struct Case {
    std::string password;
    std::string expected;  // empty: accepted
  };
  // 11 characters fail and 12 pass. 3 plus 125 makes 128, the accepted maximum, while 129 fails.
  // Accented capitals do not count as uppercase, even when a digit and a lowercase b are present.
  // The embedded NUL is reported before the missing uppercase letter. "abcdefghijkl" lacks both an
  // uppercase letter and a digit but names only the uppercase one.
  const std::vector<Case> cases{
      {"Abcdefghij1", "Password must be at least 12 characters"},
      {"Abcdefghijk1", ""},
      {"Aa1" + std::string(125, 'x'), ""},
      {"Aa1" + std::string(126, 'x'), "Password exceeds maximum length of 128 characters"},
      // Twelve characters of two bytes each: long enough, but no ASCII letters.
      {"ÄÖÜäöüÄÖÜäöü", "Password must contain at least one uppercase letter"},
      {"ÄÖÜäöüÄÖÜäö1b", "Password must contain at least one uppercase letter"},
      {std::string("abcdefghijk\0", 12), "Password contains invalid characters"},
      {"abcdefghijkl", "Password must contain at least one uppercase letter"},
      {"ABCDEFGHIJK1", "Password must contain at least one lowercase letter"},
      {"Abcdefghijkl", "Password must contain at least one number"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the password that caused it.
    SCOPED_TRACE(c.password);
    auto verdict = validate_password(c.password);
    if (c.expected.empty()) {
      EXPECT_TRUE(verdict) << verdict.error();
    } else {
      ASSERT_FALSE(verdict);
      EXPECT_EQ(verdict.error(), c.expected);
    }
  }
}

// Adds a frontend address to the session fixture, plus a switch for whether the backend confirms
// sign-ups at once.
class AccountRequestsTest : public SessionTest {
 protected:
  // The configured address ends in two slashes; the redirect checks below show they are stripped
  // before "/signin" or "/auth/reset" is appended.
  void SetUp() override {
    SessionTest::SetUp();
    ::setenv("PLIXTA_FRONTEND_URL", "https://app.example.test//", 1);
  }
  void TearDown() override {
    ::unsetenv("PLIXTA_FRONTEND_URL");
    // Turns immediate confirmation back on, undoing any confirm_sign_ups(false) a test made in the
    // backend settings.
    backend->control("PATCH", "/settings", json::Value(json::Object{{"autoConfirmSignups", true}}));
    SessionTest::TearDown();
  }
  void confirm_sign_ups(bool at_once) {
    backend->control("PATCH", "/settings", json::Value(json::Object{{"autoConfirmSignups", at_once}}));
  }
  // The query of the one request sent to `path`.
  std::string query_sent_to(std::string_view path) {
    // Every request the backend recorded, each with its path including any query.
    const json::Value entries = backend->control("GET", "/journal");
    std::string found;
    for (const auto& e : *entries.if_array()) {
      const std::string& p = *e.find("path")->if_string();
      // Only paths that continue with a question mark match, and the query after it is kept. If
      // several match the last one wins, and an empty string means none did.
      if (p.starts_with(std::string(path) + "?")) found = p.substr(path.size() + 1);
    }
    return found;
  }
};

TEST_F(AccountRequestsTest, SignUpWithASessionSignsIn) {
  // With immediate confirmation the backend answers sign-up with a session, which the client turns
  // into a SignedIn result.
  confirm_sign_ups(true);
  auto result = run_to_end(sign_up(services, "grace@example.com", std::string(kGoodPassword)));
  ASSERT_TRUE(result) << result.error();
  const auto* signed_in = std::get_if<SignedIn>(&*result);
  ASSERT_NE(signed_in, nullptr);
  const std::string answer = json::write_compact(sign_up_json(*result));
  // Parts of the session such as the expiry vary per run, so only the fixed start and end of the
  // JSON answer are compared.
  EXPECT_TRUE(answer.starts_with(R"({"status":"signedIn","session":{"userId":")" + signed_in->session.user_id +
                                 R"(","expiresAt":")"))
      << answer;
  EXPECT_TRUE(answer.ends_with(R"(","email":"grace@example.com"}})")) << answer;
  // A successful sign-up stores the session's user id and refresh token, sets the current user and
  // announces the token change exactly once.
  EXPECT_EQ(fake->get("user_id"), signed_in->session.user_id);
  EXPECT_EQ(fake->get("refresh_token"), signed_in->session.refresh_token);
  EXPECT_EQ(user_data::current_user_id(), signed_in->session.user_id);
  EXPECT_EQ(events_named("auth-token-changed").size(), 1u);
  // The confirmation target: the web app's base without its trailing slashes, then "/signin".
  EXPECT_EQ(query_sent_to("/auth/v1/signup"), "redirect_to=https%3A%2F%2Fapp.example.test%2Fsignin");
}

TEST_F(AccountRequestsTest, SignUpAwaitingConfirmationKeepsNothing) {
  // Without immediate confirmation the sign-up answer carries no session, and the result is
  // confirmationRequired.
  confirm_sign_ups(false);
  auto result = run_to_end(sign_up(services, "grace@example.com", std::string(kGoodPassword)));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(json::write_compact(sign_up_json(*result)),
            R"({"status":"confirmationRequired","email":"grace@example.com"})");
  // Nothing is written to the credential store, no user becomes current and no token change is
  // announced.
  EXPECT_TRUE(store_empty());
  EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  EXPECT_TRUE(events_named("auth-token-changed").empty());

  // Not confirmed yet: the password grant says so.
  auto early = run_to_end(sign_in(services, "grace@example.com", std::string(kGoodPassword)));
  ASSERT_FALSE(early);
  // A password sign-in before the address is confirmed is refused with the unconfirmed-email text
  // rather than a generic failure.
  EXPECT_EQ(early.error(), kEmailNotConfirmed);
}

TEST_F(AccountRequestsTest, SignUpRefusalsLeaveNothingBehind) {
  struct Case {
    std::string email, password;
    std::string fault;  // JSON, empty for none
    std::string expected;
    bool sent;
  };
  const std::string good(kGoodPassword);
  // An address already registered is refused as existing. A 429 gets its own text, while 400 and
  // 500 share the generic one. A dropped connection reads as unreachable, and a 200 body that fits
  // neither answer form reads as unreadable. An invalid address or a short password is refused
  // before anything is sent.
  const std::vector<Case> cases{
      {"ada@example.com", good, "", std::string(kAccountExists), true},
      {"grace@example.com", good, R"({"path":"/auth/v1/signup","status":429})", std::string(kTooManySignUps), true},
      {"grace@example.com", good, R"({"path":"/auth/v1/signup","status":400})", std::string(kSignUpFailed), true},
      {"grace@example.com", good, R"({"path":"/auth/v1/signup","status":500})", std::string(kSignUpFailed), true},
      {"grace@example.com", good, R"({"path":"/auth/v1/signup","drop":true})", std::string(auth::kAuthUnreachable),
       true},
      // A user object without `created_at` fits neither answer form.
      {"grace@example.com", good, R"({"path":"/auth/v1/signup","status":200,"body":{"id":"u-1"}})",
       std::string(auth::kAuthUnreadable), true},
      {"grace@example.com", good, R"({"path":"/auth/v1/signup","status":200,"body":"not json"})",
       std::string(auth::kAuthUnreadable), true},
      {"grace.example.com", "short", "", "Invalid email format", false},
      {"grace@example.com", "short", "", "Password must be at least 12 characters", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email + " / " + c.expected);
    // Faults are cleared and the journal emptied for every case, so each injected fault and each
    // request count apply to that case alone.
    backend->control("DELETE", "/faults");
    if (!c.fault.empty()) backend->control("POST", "/faults", *json::parse(c.fault));
    backend->clear_journal();
    auto result = run_to_end(sign_up(services, c.email, c.password));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    // Locally refused inputs must not reach the backend at all; the rest are sent exactly once.
    EXPECT_EQ(backend->journal_count("POST", "/auth/v1/signup"), c.sent ? 1u : 0u);
    // Even after a request was sent and failed, nothing is stored and no user is current.
    EXPECT_TRUE(store_empty());
    EXPECT_EQ(user_data::current_user_id(), std::nullopt);
  }
  // Checked once after the loop: none of the failed sign-ups fired a token-change event.
  EXPECT_TRUE(events_named("auth-token-changed").empty());
}

TEST_F(AccountRequestsTest, ABareUserWithoutAnEmailNamesTheTypedAddress) {
  // A 200 answer carrying a user with an id and created_at but no email field.
  fault({{"path", "/auth/v1/signup"},
         {"status", 200},
         {"body", json::Value(json::Object{{"id", "u-1"}, {"created_at", "2026-01-01T00:00:00Z"}})}});
  auto result = run_to_end(sign_up(services, "grace@example.com", std::string(kGoodPassword)));
  ASSERT_TRUE(result) << result.error();
  // The confirmation answer falls back to the address the caller typed.
  EXPECT_EQ(json::write_compact(sign_up_json(*result)),
            R"({"status":"confirmationRequired","email":"grace@example.com"})");
}

TEST_F(AccountRequestsTest, PasswordResetAsksForTheMail) {
  // reset_password takes only the address, not the service bundle sign_up needs.
  ASSERT_TRUE(run_to_end(reset_password("ada@example.com")));
  const json::Value recoveries = backend->control("GET", "/recoveries");
  const std::string listed = json::write_compact(recoveries);
  // The backend recorded a recovery whose redirect target is the trimmed frontend base plus
  // "/auth/reset".
  EXPECT_NE(listed.find(R"("redirect_to":"https://app.example.test/auth/reset")"), std::string::npos) << listed;
  EXPECT_EQ(query_sent_to("/auth/v1/recover"), "redirect_to=https%3A%2F%2Fapp.example.test%2Fauth%2Freset");
  // Asking for a reset mail signs nobody in.
  EXPECT_TRUE(store_empty());

  struct Case {
    std::string email, fault, expected;
    bool sent;
  };
  // An empty address is refused locally. A 429 gets the generic reset failure rather than a
  // rate-limit text, and a dropped connection reads as unreachable.
  const std::vector<Case> refusals{
      {"", "", "Email cannot be empty", false},
      {"ada@example.com", R"({"path":"/auth/v1/recover","status":429})", std::string(kResetMailFailed), true},
      {"ada@example.com", R"({"path":"/auth/v1/recover","drop":true})", std::string(auth::kAuthUnreachable), true},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.expected);
    backend->control("DELETE", "/faults");
    if (!c.fault.empty()) backend->control("POST", "/faults", *json::parse(c.fault));
    backend->clear_journal();
    auto sent = run_to_end(reset_password(c.email));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), c.expected);
    EXPECT_EQ(backend->journal_count("POST", "/auth/v1/recover"), c.sent ? 1u : 0u);
  }
}

}  // namespace
}  // namespace plixta::cloud::session
