// The cloud commands through the dispatcher, as the page calls them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "cloud/commands/cloud_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "support/fake_credential_store.hpp"
#include "support/scripted_http_server.hpp"

namespace plixta::cloud {
namespace {

using testing::Reply;
using testing::SeenRequest;

class CloudCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PLIXTA_SUPABASE_URL", server.base().c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", "anon-key", 1);
    // Registers the cloud commands into the table that call() dispatches through; the variables
    // above point the backend address at the scripted server and set a test key.
    register_cloud_commands(table, services);
  }
  void sign_in() {
    // A token whose expiry is one hour ahead, so calls treat the session as signed in.
    fake->set("access_token", "a.b.c");
    fake->set("refresh_token", "r");
    fake->set("expires_at", time::format_rfc3339(time::now() + std::chrono::hours(1)));
  }
  // The answer as JSON text, or the error text prefixed with "error: ".
  std::string call(std::string name, std::string_view args) {
    // Runs a command the way the page does: dispatch_or_reject answers through the callback, and
    // the promise turns that answer into a blocking wait.
    dispatch::Request request;
    request.name = std::move(name);
    request.body = json::parse(args).value();
    std::promise<dispatch::Outcome> answer;
    dispatch::Dispatcher(table).dispatch_or_reject(std::move(request),
                                                   [&](dispatch::Outcome o) { answer.set_value(std::move(o)); });
    auto outcome = answer.get_future().get();
    // A failed outcome becomes "error: " plus its text; a successful one is written as compact
    // JSON.
    if (!outcome) return "error: " + outcome.error();
    return json::write_compact(std::get<json::Value>(*outcome));
  }

  // Default reply for every request; tests replace it, and the server reads it through the lambda
  // on each request. Members are built in declaration order, so reply exists before server.
  std::function<Reply(const SeenRequest&)> reply = [](const SeenRequest&) { return Reply::json(200, "{}"); };
  testing::ScriptedHttpServer server{[this](const SeenRequest& r) { return reply(r); }};
  std::shared_ptr<testing::FakeCredentialStore> fake = std::make_shared<testing::FakeCredentialStore>();
  CloudServices services = make_cloud_services(fake, nullptr);
  dispatch::CommandTable table;
};

TEST_F(CloudCommandsTest, ArgumentsAreReadBeforeAnythingElse) {
  // A missing key is reported with both the key and the command name.
  EXPECT_EQ(call("get_account_preferences", "{}"),
            "error: invalid args `userId` for command `get_account_preferences`: command get_account_preferences missing "
            "required key userId");
  EXPECT_TRUE(call("set_account_preferences", R"({"userId":"u1"})").starts_with("error: invalid args `preferences`"));
  EXPECT_TRUE(call("invoke_edge_function", R"({"functionName":"export-my-data","method":1})")
                  .starts_with("error: invalid args `method` for command `invoke_edge_function`"));
  // An unknown function is refused by the allow list, whose names are listed in order.
  EXPECT_EQ(call("invoke_edge_function", R"({"functionName":"nope","method":"GET"})"),
            "error: Function 'nope' is not allowed. Allowed functions: delete-my-data, export-my-data, cancel-deletion");
  // None of the refusals above reached the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudCommandsTest, SignedOutCallsAnswerTheTokenText) {
  EXPECT_EQ(call("get_access_token", "{}"), "error: Not authenticated. Please sign in.");
  // Without a stored token, an edge function call stops before any request.
  EXPECT_EQ(call("invoke_edge_function", R"({"functionName":"export-my-data","method":"POST","body":null})"),
            "error: Not authenticated. Please sign in.");
}

TEST_F(CloudCommandsTest, SignedInCallsReachTheBackend) {
  sign_in();
  EXPECT_EQ(call("get_access_token", "{}"), R"("a.b.c")");
  // Routes by target and method: the delete-my-data function, the PATCH that writes preferences,
  // and any other request reading preferences.
  reply = [](const SeenRequest& r) {
    if (r.target.starts_with("/functions/v1/delete-my-data")) return Reply::json(200, R"({"hasPendingDeletion":false})");
    if (r.method == "PATCH") return Reply::json(200, R"([{"id":"u1"}])");
    return Reply::json(200, R"([{"preferences":{"a":1}}])");
  };
  // Lowercase "get" is accepted, and the function's body comes back as a JSON string rather than
  // parsed.
  EXPECT_EQ(call("invoke_edge_function", R"({"functionName":"delete-my-data","method":"get"})"),
            R"("{\"hasPendingDeletion\":false}")");
  EXPECT_EQ(call("get_account_preferences", R"({"userId":"u1"})"), R"({"a":1})");
  // A preferences write answers null.
  EXPECT_EQ(call("set_account_preferences", R"({"userId":"u1","preferences":{"b":2}})"), "null");
}

TEST_F(CloudCommandsTest, CancellingABrowserSignInAlwaysAnswersNull) {
  // With nothing pending, cancel still answers null.
  EXPECT_EQ(call("cancel_oauth_sign_in", "{}"), "null");
  auto waiting = services.pending_sign_in->begin_wait();
  EXPECT_EQ(call("cancel_oauth_sign_in", "{}"), "null");
  // A pending wait is ended by cancel: its cell is set.
  EXPECT_TRUE(waiting.cell->is_set());
}

}  // namespace
}  // namespace plixta::cloud
