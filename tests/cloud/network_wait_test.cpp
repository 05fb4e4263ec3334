// The cloud commands wait on the server without holding the data location
// steady: while the server keeps a command's answer back, a data move runs
// to its end, and a session handed over after it lands in the new location.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "cloud/commands/cloud_commands.hpp"
#include "data_location/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "support/fake_credential_store.hpp"
#include "support/scripted_http_server.hpp"
#include "user_data/user_data.hpp"

namespace plixta::cloud {
namespace {

namespace fs = std::filesystem;
using testing::Reply;
using testing::SeenRequest;

constexpr std::string_view kTokens =
    R"({"access_token":"a.b.c","refresh_token":"r1","expires_in":3600,"token_type":"bearer",)"
    R"("user":{"id":"u1","email":"ada@example.com","created_at":"2024-01-01"}})";

// What the backend answers, once the test lets each answer go.
Reply answer_for(const SeenRequest& r) {
  if (r.target.starts_with("/auth/v1/token") || r.target.starts_with("/auth/v1/signup")) return Reply::json(200, std::string(kTokens));
  if (r.target.starts_with("/auth/v1/logout")) return Reply{204, {}, ""};
  if (r.target.starts_with("/rest/v1/user_profiles")) {
    return Reply::json(200, r.method == "PATCH" ? R"([{"id":"u1"}])" : R"([{"preferences":{"a":1}}])");
  }
  return Reply::json(200, "{}");
}

class NetworkWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("plixta-network-wait-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "com.plixta.desktop");
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_URL", server.base().c_str(), 1);
    ::setenv("PLIXTA_SUPABASE_ANON_KEY", "anon-key", 1);
    user_data::clear_current_user();
    register_cloud_commands(table, services);
    data_location::register_data_location_commands(table, nullptr);
  }
  void TearDown() override {
    release();
    user_data::clear_current_user();
    fs::remove_all(root);
  }

  std::future<dispatch::Outcome> start(std::string name, std::string_view args) {
    dispatch::Request request;
    request.name = std::move(name);
    request.body = json::parse(args).value();
    auto answer = std::make_shared<std::promise<dispatch::Outcome>>();
    auto future = answer->get_future();
    dispatch::Dispatcher(table).dispatch_or_reject(std::move(request),
                                                   [answer](dispatch::Outcome o) { answer->set_value(std::move(o)); });
    return future;
  }
  // The answer as JSON text, or the error text prefixed with "error: ".
  static std::string text_of(dispatch::Outcome outcome) {
    if (!outcome) return "error: " + outcome.error();
    return json::write_compact(std::get<json::Value>(*outcome));
  }

  // Held: the server has the request and keeps its answer until release().
  Reply hold(const SeenRequest& r) {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    return answer_for(r);
  }
  // Until the server has the command's request (or the command answered
  // without sending one, which the case then reports).
  void wait_for_request(const std::future<dispatch::Outcome>& command) {
    std::unique_lock lock(mutex);
    while (arrived == 0) {
      changed.wait_for(lock, std::chrono::milliseconds(20));
      if (command.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return;
    }
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  void keep_answers() {
    std::lock_guard lock(mutex);
    released = false;
    arrived = 0;
  }
  // A session whose token is due, so the next cloud call refreshes it. A
  // refresh token of its own each time: a refresh already made for one is
  // remembered and handed out again without asking the server.
  void store_due_session(std::string refresh_token) {
    fake->set("access_token", "a.b.c");
    fake->set("refresh_token", std::move(refresh_token));
    fake->set("user_id", "u1");
    fake->set("user_email", "ada@example.com");
    fake->set("expires_at", time::format_rfc3339(time::now()));
  }

  fs::path root;
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool released = true;
  testing::ScriptedHttpServer server{[this](const SeenRequest& r) { return hold(r); }};
  std::shared_ptr<testing::FakeCredentialStore> fake = std::make_shared<testing::FakeCredentialStore>();
  CloudServices services = make_cloud_services(fake, nullptr);
  dispatch::CommandTable table;
};

TEST_F(NetworkWaitTest, AMoveFinishesWhileTheServerKeepsTheAnswer) {
  const struct {
    const char* command;
    const char* args;
    bool signed_in_before;
    std::string answer;
    bool signed_in_after;
  } cases[] = {
      {"sign_in", R"({"email":"ada@example.com","password":"pw"})", false, "userId", true},
      {"sign_up", R"({"email":"ada@example.com","password":"Secret123456"})", false, "signedIn", true},
      {"reset_password", R"({"email":"ada@example.com"})", false, "null", false},
      {"get_auth_status", "{}", true, R"("isAuthenticated":true)", true},
      {"get_access_token", "{}", true, R"("a.b.c")", false},
      {"get_account_preferences", R"({"userId":"u1"})", true, R"({"a":1})", false},
      {"set_account_preferences", R"({"userId":"u1","preferences":{"b":2}})", true, "null", false},
      {"invoke_edge_function", R"({"functionName":"export-my-data","method":"POST","body":null})", true, "{}", false},
      {"sign_out", "{}", true, "null", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    user_data::clear_current_user();
    for (auto name : {"refresh_token", "user_id", "user_email", "access_token", "expires_at"}) (void)fake->remove(name);
    if (c.signed_in_before) store_due_session("r-" + std::to_string(n));
    const fs::path target = root / ("moved-" + std::to_string(n++));
    fs::create_directories(target);

    keep_answers();
    auto waiting = start(c.command, c.args);
    wait_for_request(waiting);
    const std::string args = "{\"newPath\":" + json::write_compact(json::Value(target.string())) + ",\"moveData\":false}";
    EXPECT_EQ(text_of(start("change_data_location", args).get()), "null");
    release();

    const std::string answer = text_of(waiting.get());
    EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    EXPECT_EQ(user_data::current_user_id().has_value(), c.signed_in_after);
    if (c.signed_in_after) {
      EXPECT_EQ(*user_data::current_data_dir(), target / "users" / "u1");
    }
  }
}

}  // namespace
}  // namespace plixta::cloud
