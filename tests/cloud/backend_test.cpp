// The cloud client against the local backend: one backend for the whole
// file, reset between tests; faults and the request journal come from its
// control interface.
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <future>
#include <set>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/client/image_transfer.hpp"
#include "cloud/client/listing.hpp"
#include "cloud/preferences/preferences.hpp"
#include "cloud/token_refresh/token_refresh.hpp"
#include "support/fake_credential_store.hpp"
#include "support/local_backend_suite.hpp"
#include "support/run_task.hpp"

namespace plixta::cloud {
namespace {

using testing::run_to_end;

// Each test starts with one registered user and a fresh server-side session, with its tokens kept
// in members. The credential store stays empty until a store_ helper fills it.
class BackendTest : public testing::LocalBackendSuite {
 protected:
  void SetUp() override {
    LocalBackendSuite::SetUp();
    json::Object user{{"email", "ada@example.com"}, {"password", "correct horse"}};
    // The control interface answers with the created user, whose id later scopes the rows and
    // preference calls.
    user_id = *backend->control("POST", "/users", json::Value(user)).find("id")->if_string();
    new_session();
  }
  // A fresh server-side session for the user.
  void new_session() {
    json::Object who{{"email", "ada@example.com"}};
    const json::Value session = backend->control("POST", "/sessions", json::Value(who));
    access_token = *session.find("access_token")->if_string();
    refresh_token = *session.find("refresh_token")->if_string();
    // Clearing the journal here means request counts in a test cover only what the client sent
    // afterwards.
    backend->clear_journal();
  }

  // A stored session whose access token is due for refresh.
  void store_due_session() {
    fake->set("refresh_token", refresh_token);
    fake->set("access_token", access_token);
    fake->set("user_id", user_id);
    // An expiry of now makes the access token due, so the next token request goes through the
    // refresh grant.
    fake->set("expires_at", time::format_rfc3339(time::now()));
  }
  void store_fresh_session() {
    store_due_session();
    // The same session with an hour left, so requests need no refresh first.
    fake->set("expires_at", time::format_rfc3339(time::now() + std::chrono::hours(1)));
  }
  void fault(json::Object f) { backend->control("POST", "/faults", json::Value(std::move(f))); }
  // Counts POSTs to the token endpoint recorded since the journal was last cleared.
  std::size_t refresh_requests() const { return backend->journal_count("POST", "/auth/v1/token"); }

  std::string user_id, access_token, refresh_token;
  std::shared_ptr<testing::FakeCredentialStore> fake = std::make_shared<testing::FakeCredentialStore>();
  std::shared_ptr<auth::SessionStore> store = std::make_shared<auth::SessionStore>(fake);
  // Built with a 3000 ms option; a refresh delayed by 6000 ms in the fault cases below is answered
  // as unreachable.
  TokenRefresher tokens{store, nullptr, http::Options{std::chrono::milliseconds(3000)}};
};

TEST_F(BackendTest, FiftyConcurrentCallersMakeOneRefreshRequest) {
  store_due_session();
  std::vector<std::future<Result<std::string>>> calls;
  for (int i = 0; i < 50; ++i) {
    // All fifty calls start on the I/O executor before any result is awaited, so they overlap
    // while the stored token is due.
    calls.push_back(boost::asio::co_spawn(runtime::io_executor(), tokens.get_valid_access_token(), boost::asio::use_future));
  }
  std::set<std::string> answers;
  for (auto& call : calls) {
    auto token = call.get();
    ASSERT_TRUE(token) << token.error();
    answers.insert(*token);
  }
  // One grant went out and every caller received the same access token, so concurrent callers
  // share a single refresh.
  EXPECT_EQ(refresh_requests(), 1u);
  ASSERT_EQ(answers.size(), 1u);
  // The rotated refresh token was stored; the new access token works.
  EXPECT_NE(fake->get("refresh_token"), refresh_token);
  EXPECT_EQ(fake->get("access_token"), *answers.begin());
  // A real REST call accepts the refreshed token.
  auto prefs = run_to_end(get_account_preferences(tokens, user_id));
  EXPECT_TRUE(prefs) << prefs.error();
}

TEST_F(BackendTest, ASpentRefreshTokenPresentedByAnotherProcessIsARejectedGrant) {
  store_due_session();
  // This refresh rotates the grant, which spends the refresh token the other store still holds.
  ASSERT_TRUE(run_to_end(tokens.get_valid_access_token()));
  // Another process still holds the old token in its store.
  auto other_fake = std::make_shared<testing::FakeCredentialStore>();
  other_fake->set("refresh_token", refresh_token);
  other_fake->set("access_token", access_token);
  TokenRefresher other(std::make_shared<auth::SessionStore>(other_fake), nullptr);
  // The backend turns the spent token away, and the refresher reports that as an expired session.
  EXPECT_EQ(run_to_end(other.get_valid_access_token()), fail(std::string(kSessionExpired)));
}

TEST_F(BackendTest, RefreshFaultsKeepTheSessionAndAnswerTheirTexts) {
  struct Case {
    json::Object fault;
    std::string_view answer;
  };
  // A 500, a 429 and a 400 whose error_code is bad_json all give no verdict. A dropped connection
  // and a 6000 ms delay, past the 3000 ms option, read as unreachable. A 200 with an empty object
  // is unreadable. Each fault fires once.
  const Case cases[] = {
      {{{"path", "/auth/v1/token"}, {"status", 500}, {"body", "down"}, {"times", 1}}, kNoVerdict},
      {{{"path", "/auth/v1/token"}, {"status", 429}, {"times", 1}}, kNoVerdict},
      {{{"path", "/auth/v1/token"}, {"status", 400}, {"body", json::Object{{"error_code", "bad_json"}}}, {"times", 1}},
       kNoVerdict},
      {{{"path", "/auth/v1/token"}, {"drop", true}, {"times", 1}}, auth::kAuthUnreachable},
      {{{"path", "/auth/v1/token"}, {"delayMs", 6000}, {"times", 1}}, auth::kAuthUnreachable},
      {{{"path", "/auth/v1/token"}, {"status", 200}, {"body", "{}"}, {"times", 1}}, auth::kAuthUnreadable},
  };
  for (const auto& c : cases) {
    new_session();  // a request answered after the client gave up may still spend the token it carried
    store_due_session();
    fault(c.fault);
    // A new refresher for each case, over the same store whose contents are checked next.
    TokenRefresher fresh(store, nullptr, http::Options{std::chrono::milliseconds(3000)});
    EXPECT_EQ(run_to_end(fresh.get_valid_access_token()), fail(std::string(c.answer))) << json::write_compact(c.fault);
    // A failed refresh must leave the stored refresh token as it was.
    EXPECT_EQ(fake->get("refresh_token"), refresh_token);
    EXPECT_EQ(refresh_requests(), 1u) << json::write_compact(c.fault);  // never sent twice
  }
  // A grant the faults left untouched still works afterwards.
  backend->control("DELETE", "/faults");
  new_session();
  store_due_session();
  // With the faults removed the same flow succeeds from the same store.
  auto token = run_to_end(tokens.get_valid_access_token());
  EXPECT_TRUE(token) << token.error();
}

// The saved object comes back whole, replaces the column instead of merging
// into it, and reaches only the caller's own row.
TEST_F(BackendTest, AccountPreferencesAreSavedToTheCallersOwnRow) {
  store_fresh_session();
  // Two keys, one of which the second save leaves out. Reading back exactly the second object
  // shows that the column was replaced, not merged.
  json::Object first{{"initialImageSize", json::Object{{"value", "large"}, {"updatedAt", 5}}}, {"other", "kept"}};
  ASSERT_EQ(run_to_end(set_account_preferences(tokens, user_id, json::Value(first))), Status());
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, user_id)), json::Value(first));
  json::Object second{{"initialImageSize", json::Object{{"value", "fit"}, {"updatedAt", 9}}}};
  ASSERT_EQ(run_to_end(set_account_preferences(tokens, user_id, json::Value(second))), Status());
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, user_id)), json::Value(second));

  // A second user whose row the first user's session tries to overwrite.
  json::Object other{{"email", "bob@example.com"}, {"password", "battery staple"}};
  const std::string other_id = *backend->control("POST", "/users", json::Value(other)).find("id")->if_string();
  // The save reaches no row, and the empty result is reported as no profile updated.
  EXPECT_EQ(run_to_end(set_account_preferences(tokens, other_id, json::Value(first))), fail("No profile was updated"));
  const json::Value rows = backend->control("GET", "/rows/user_profiles?select=preferences&id=eq." + other_id);
  ASSERT_TRUE(rows.if_array() && rows.if_array()->size() == 1) << json::write_compact(rows);
  // Read through the control interface, the other user's row exists and its preferences are still
  // null.
  EXPECT_EQ(*rows.if_array()->front().find("preferences"), json::Value(nullptr));
}

TEST_F(BackendTest, AccountPreferencesReadAndFailures) {
  store_fresh_session();
  // A new user's preferences read as null before any save.
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, user_id)), json::Value(nullptr));
  json::Object prefs{{"initialImageSize", json::Object{{"value", "large"}, {"updatedAt", 5}}}};
  // A single 401 on the PATCH is reported with its status code and reason.
  fault({{"path", "/rest/v1/user_profiles"}, {"method", "PATCH"}, {"status", 401}, {"times", 1}});
  EXPECT_EQ(run_to_end(set_account_preferences(tokens, user_id, json::Value(prefs))),
            fail("Failed to save preferences (401 Unauthorized)"));
  // Every read dropped: a read on a reused connection may be sent again on a new one.
  fault({{"path", "/rest/v1/user_profiles"}, {"method", "GET"}, {"drop", true}});
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, user_id)), fail("Network error while reading preferences"));
}

TEST_F(BackendTest, ImagesGoUpInPartsAndComeBackThroughSignedAddresses) {
  json::Object board{{"id", "b1"}, {"user_id", user_id}, {"name", "Board"}};
  backend->control("POST", "/rows/boards", json::Value(board));
  // With 1024-byte parts, the 3000-byte image needs three parts: 1024, 1024 and 952 bytes.
  json::Object settings{{"multipartPartBytes", 1024}};
  backend->control("PATCH", "/settings", json::Value(settings));
  std::string image(3000, '\0');
  // Fills the bytes with a pattern that wraps past 255 in the char conversion, so a reordered or
  // truncated part would change the download.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  // The first two part uploads are answered 503, so the upload only completes if it retries.
  fault({{"path", "/upload/*"}, {"status", 503}, {"times", 2}});

  auto client = *build_cloud_client();
  ImageUpload upload{"b1", image, "pic.png", "image/png", 10, 20};
  // The upload takes the access token directly rather than the refresher, and returns the path
  // that the download uses.
  auto path = run_to_end(upload_image_via_presign(client, access_token, upload));
  ASSERT_TRUE(path) << format_cloud_error(path.error());
  EXPECT_EQ(backend->journal_count("PUT", "/upload/"), 3u + 2u);  // three parts, the first twice refused

  auto bytes = run_to_end(download_cloud_image(client, access_token, *path));
  ASSERT_TRUE(bytes) << format_cloud_error(bytes.error());
  // The bytes come back identical, so the parts were joined in order.
  EXPECT_EQ(*bytes, image);

  // A single 403 on the object request is reported with its status and the body text verbatim.
  fault({{"path", "/object/*"}, {"status", 403}, {"body", "<Error>expired</Error>"}, {"times", 1}});
  auto refused = run_to_end(download_cloud_image(client, access_token, *path));
  ASSERT_FALSE(refused);
  EXPECT_EQ(format_cloud_error(refused.error()), "Permission denied (HTTP 403): <Error>expired</Error>");
}

TEST_F(BackendTest, BoardListingAndDownload) {
  json::Array boards;
  for (int i = 0; i < 3; ++i) {
    boards.push_back(json::Object{{"id", "b" + std::to_string(i)}, {"user_id", user_id}, {"name", "B"}});
  }
  // Three boards, b0 to b2, inserted in one call, then one note element on b1.
  backend->control("POST", "/rows/boards", json::Value(boards));
  json::Object element{{"id", "e1"}, {"board_id", "b1"}, {"user_id", user_id}, {"element_type", "note"},
                       {"x", 1.0}, {"y", 2.0}, {"width", 3.0}, {"height", 4.0}, {"z_index", 0},
                       {"data", json::Object{}}};
  backend->control("POST", "/rows/elements", json::Value(element));

  auto client = *build_cloud_client();
  // Listing with no filter returns all three boards, with b0 first.
  auto listed = run_to_end(list_cloud_board_metadata(client, access_token, std::nullopt));
  ASSERT_TRUE(listed) << format_cloud_error(listed.error());
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].id, "b0");

  auto data = run_to_end(download_board_data(client, access_token, "b1"));
  ASSERT_TRUE(data) << format_cloud_error(data.error());
  // A board that exists comes back as a present optional inside a successful result.
  ASSERT_TRUE(*data);
  ASSERT_EQ((*data)->elements.size(), 1u);
  EXPECT_EQ((*data)->elements[0].element_type, "note");
  auto none = run_to_end(download_board_data(client, access_token, "nope"));
  ASSERT_TRUE(none);
  // An unknown board id is not an error: the result succeeds with nothing in it.
  EXPECT_FALSE(*none);

  fault({{"path", "/rest/v1/boards"}, {"status", 503}, {"body", "busy"}, {"times", 1}});
  auto failed = run_to_end(list_cloud_board_metadata(client, access_token, std::nullopt));
  ASSERT_FALSE(failed);
  // A server failure is formatted with its status and body.
  EXPECT_EQ(format_cloud_error(failed.error()), "Server error (HTTP 503): busy");
}

}  // namespace
}  // namespace plixta::cloud
