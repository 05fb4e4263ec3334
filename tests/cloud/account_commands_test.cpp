// Account preferences and the backend-function proxy against a scripted
// backend, with a signed-in session in the in-memory credential store.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cloud/edge_functions/edge_functions.hpp"
#include "cloud/oauth/pending_sign_in.hpp"
#include "cloud/preferences/preferences.hpp"
#include "json/json.hpp"
#include "support/fake_credential_store.hpp"
#include "support/run_task.hpp"
#include "support/scripted_http_server.hpp"

namespace plixta::cloud {
namespace {

using testing::Reply;
using testing::run_to_end;
using testing::ScriptedHttpServer;
using testing::SeenRequest;

// Tests run against a scripted server that answers with whatever the current reply function
// returns and records every request for inspection.
class AccountTest : public ::testing::Test {
 protected:
  // Points the client at the scripted server through the environment. It stores a session whose
  // expiry is an hour away, so the stored access token goes out unchanged in the authorization
  // header.
  void SetUp() override {
    ::setenv("PLIXTA_SUPABASE_URL", server.base().c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", "anon-key", 1);
    fake->set("access_token", "a.b.c");
    fake->set("refresh_token", "r");
    fake->set("expires_at", time::format_rfc3339(time::now() + std::chrono::hours(1)));
  }
  // Builds an edge-function request from name, method and optional body, and runs the call to
  // completion.
  Result<std::string> invoke(std::string name, std::string method, std::optional<std::string> body = std::nullopt) {
    return run_to_end(invoke_edge_function(tokens, {std::move(name), std::move(method), std::move(body)}));
  }

  // Declared before server, so it is constructed first, since the server's handler calls through
  // it. Tests may swap it at any point to script new answers; by default every request gets 200
  // with an empty array.
  std::function<Reply(const SeenRequest&)> reply = [](const SeenRequest&) { return Reply::json(200, "[]"); };
  ScriptedHttpServer server{[this](const SeenRequest& r) { return reply(r); }};
  std::shared_ptr<testing::FakeCredentialStore> fake = std::make_shared<testing::FakeCredentialStore>();
  // The refresher reads the session through a store that wraps the same fake that SetUp fills.
  TokenRefresher tokens{std::make_shared<auth::SessionStore>(fake), nullptr};
};

TEST_F(AccountTest, PreferencesAreReadAndReplacedWhole) {
  // GETs receive a stored preferences object, and any other method receives one updated row, which
  // a save needs in order to succeed.
  reply = [](const SeenRequest& r) {
    if (r.method == "GET") return Reply::json(200, R"([{"preferences":{"b":[1,2.0]}}])");
    return Reply::json(200, R"([{"id":"u1"}])");
  };
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, "u1")), *json::parse(R"({"b":[1,2.0]})"));
  ASSERT_TRUE(run_to_end(set_account_preferences(tokens, "u1", *json::parse(R"({"z":1,"a":{"k":"v"}})"))));
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].target, "/rest/v1/user_profiles?id=eq.u1&select=preferences");
  EXPECT_EQ(seen[1].method, "PATCH");
  EXPECT_EQ(seen[1].target, "/rest/v1/user_profiles?id=eq.u1&select=id");
  // The object goes out wrapped under "preferences" with its keys in insertion order, z before a,
  // so nothing is sorted.
  EXPECT_EQ(seen[1].body, R"({"preferences":{"z":1,"a":{"k":"v"}}})");
  // The updated row is asked back, selected down to its id; that is how a save that matched
  // nothing shows up. An empty array becomes "No profile was updated" in the cases below.
  EXPECT_EQ(*seen[1].header("prefer"), "return=representation");
  EXPECT_EQ(*seen[1].header("content-type"), "application/json");
  EXPECT_EQ(*seen[1].header("authorization"), "Bearer a.b.c");
}

TEST_F(AccountTest, PreferenceAnswersAndRefusals) {
  struct Case {
    Reply answer;
    Result<json::Value> read;
    Status save;
  };
  // Each answer is served to both a read and a save. A missing or null preferences value reads as
  // null, and a body that is not an array is unreadable. Error statuses and dropped connections
  // become texts that name the operation.
  const Case cases[] = {
      {Reply::json(200, "[]"), json::Value(nullptr), fail("No profile was updated")},
      {Reply::json(200, R"([{"preferences":null}])"), json::Value(nullptr), {}},
      {Reply::json(200, R"([{"id":"u1"}])"), json::Value(nullptr), {}},
      {Reply::json(200, "{}"), fail("Could not read the preferences response"), fail("Could not read the save response")},
      {Reply::json(404, ""), fail("Failed to read preferences (404 Not Found)"), fail("Failed to save preferences (404 Not Found)")},
      {Reply{.drop = true}, fail("Network error while reading preferences"), fail("Network error while saving preferences")},
  };
  for (const auto& c : cases) {
    // Capturing c by reference holds up because both calls finish within the same iteration.
    reply = [&](const SeenRequest&) { return c.answer; };
    EXPECT_EQ(run_to_end(get_account_preferences(tokens, "u1")), c.read) << c.answer.body;
    EXPECT_EQ(run_to_end(set_account_preferences(tokens, "u1", json::Object{})), c.save) << c.answer.body;
  }

  // The refusals that follow must all happen before any request is sent; this count is compared
  // after them.
  const std::size_t before = server.requests().size();
  // A 129-character user id is refused while 128 is accepted at the end, and an id with a space is
  // refused too.
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, std::string(129, 'a'))), fail("Invalid user ID format"));
  EXPECT_EQ(run_to_end(get_account_preferences(tokens, "a b")), fail("Invalid user ID format"));
  EXPECT_EQ(run_to_end(set_account_preferences(tokens, "u1", json::Array{})), fail("Preferences must be a JSON object"));
  // A JSON string holding "{}" is still a string, not an object, and is refused.
  EXPECT_EQ(run_to_end(set_account_preferences(tokens, "u1", json::Value("{}"))), fail("Preferences must be a JSON object"));
  // {"k":"…"} is 8 bytes of frame around the text.
  EXPECT_EQ(run_to_end(set_account_preferences(tokens, "u1", json::Object{{"k", std::string(8185, 'x')}})),
            fail("Preferences are too large"));
  // Every refusal above was decided locally and sent nothing.
  EXPECT_EQ(server.requests().size(), before);
  reply = [](const SeenRequest&) { return Reply::json(200, R"([{"id":"u1"}])"); };
  // 8184 characters plus the 8-byte frame make a 8192-byte body, which passes; 8185 made 8193 and
  // was refused.
  EXPECT_TRUE(run_to_end(set_account_preferences(tokens, std::string(128, 'a'), json::Object{{"k", std::string(8184, 'x')}})));
}

TEST_F(AccountTest, EdgeFunctionRequestsAreBoundedBeforeAnythingIsSent) {
  // Function names are matched case-sensitively against the allowed list, while the method is
  // upper-cased before it is checked, as the PUT in the message shows.
  EXPECT_EQ(invoke("Delete-My-Data", "put"),
            fail("Function 'Delete-My-Data' is not allowed. Allowed functions: delete-my-data, export-my-data, cancel-deletion"));
  EXPECT_EQ(invoke("export-my-data", "put"), fail("Method 'PUT' is not allowed. Allowed methods: GET, POST"));
  // One byte past the 1048576-byte limit is refused; exactly the limit is accepted below.
  EXPECT_EQ(invoke("export-my-data", "POST", std::string(1'048'577, 'x')),
            fail("Request body too large (1048577 bytes). Maximum: 1048576 bytes"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(invoke("export-my-data", "POST", std::string(1'048'576, 'x')));
}

TEST_F(AccountTest, EdgeFunctionRequestShapes) {
  reply = [](const SeenRequest&) { return Reply{200, {}, ""}; };
  // A lower-case get is sent as GET with its body dropped, so no content type is set. The empty
  // reply body comes back as an empty string.
  EXPECT_EQ(invoke("delete-my-data", "get", std::string("{}")), std::string());
  EXPECT_TRUE(invoke("cancel-deletion", "post", std::string(R"({"requestId":"r1"})")));
  EXPECT_TRUE(invoke("export-my-data", "POST"));
  const auto seen = server.requests();
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/functions/v1/delete-my-data");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[0].header("content-type"), nullptr);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, R"({"requestId":"r1"})");
  EXPECT_EQ(*seen[1].header("content-type"), "application/json");
  EXPECT_EQ(*seen[1].header("apikey"), "anon-key");
  EXPECT_EQ(*seen[1].header("authorization"), "Bearer a.b.c");
  // A POST without a body also goes out without a content type.
  EXPECT_EQ(seen[2].header("content-type"), nullptr);
}

TEST_F(AccountTest, EdgeFunctionFailuresBecomeShortTexts) {
  // Status 429 wins over whatever code the body holds, and a 409 without a body means a deletion
  // request already exists. REAUTH_REQUIRED keeps its code as a prefix of the text. On a 401, a
  // code that is not a string falls back to the expiry text. An unparseable body gives a generic
  // text naming the function and the status.
  const std::tuple<int, std::string, std::string> cases[] = {
      {400, R"({"code":"INVALID_PASSWORD"})", "Incorrect password."},
      {403, R"({"code":"INVALID_PASSWORD"})", "Incorrect password."},
      {409, R"({"code":"INVALID_PASSWORD"})", "Incorrect password."},
      {401, R"({"code":"REAUTH_REQUIRED"})", "REAUTH_REQUIRED: Please sign in again to confirm."},
      {401, R"({"code":5})", "Authentication expired. Please sign in again."},
      {409, "", "A deletion request already exists."},
      {429, R"({"code":"PASSWORD_REQUIRED"})", "Rate limit exceeded. Please try again later."},
      {500, "not json", "Edge function 'export-my-data' failed (500)"},
  };
  for (const auto& [status, body, text] : cases) {
    reply = [&](const SeenRequest&) { return Reply::json(status, body); };
    EXPECT_EQ(invoke("export-my-data", "POST", std::string("{}")), fail(text)) << status << body;
  }
  reply = [](const SeenRequest&) { return Reply{.drop = true}; };
  // A dropped connection has no fixed text beyond its prefix, so only the start is checked.
  auto dropped = invoke("export-my-data", "POST");
  ASSERT_FALSE(dropped);
  EXPECT_TRUE(dropped.error().starts_with("Network error: ")) << dropped.error();
}

TEST(PendingSignIn, CancelEndsOnlyThePendingSignIn) {
  oauth::PendingSignIn slot;
  slot.cancel();  // nothing pending: no effect
  // Each wait gets a number and a cell that cancelling the wait sets.
  auto first = slot.begin_wait();
  bool woken = false;
  first.cell->on_set([&] { woken = true; });
  auto second = slot.begin_wait();  // replaces and cancels the first
  EXPECT_TRUE(woken);
  EXPECT_FALSE(second.cell->is_set());
  slot.end_wait(first.number);  // the first leaves the newer handle alone
  slot.cancel();
  EXPECT_TRUE(second.cell->is_set());
  auto third = slot.begin_wait();
  slot.end_wait(third.number);
  slot.cancel();  // the slot was emptied by the sign-in itself
  EXPECT_FALSE(third.cell->is_set());
}

}  // namespace
}  // namespace plixta::cloud
