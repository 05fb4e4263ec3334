// The application's own commands, driven through the dispatcher as the page
// calls them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "app/register_commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "json/json.hpp"
#include "user_data/user_data.hpp"

namespace plixta::app {
namespace {

// Each test gets a fresh command table registered with default-constructed services, which the pin
// test below shows answer that keeping the window above is supported.
class AppCommands : public ::testing::Test {
 protected:
  AppCommands() {
    register_commands(table_, {});
    // The current user is not held in the table, so it is cleared here so that every test starts
    // from the "local" answer that the first user-context check expects.
    user_data::clear_current_user();
  }

  // The answer as compact JSON, or "error: <text>".
  std::string call(std::string name, json::Value body = json::Object{}) {
    dispatch::Request request;
    request.name = std::move(name);
    request.body = std::move(body);
    // dispatch_or_reject hands its result to a callback; the promise turns that into a blocking
    // call, and the by-reference capture stays valid because `get()` waits here until the callback
    // has run.
    std::promise<dispatch::Outcome> answer;
    dispatch::Dispatcher(table_).dispatch_or_reject(std::move(request),
                                                     [&](dispatch::Outcome o) { answer.set_value(std::move(o)); });
    auto outcome = answer.get_future().get();
    // A failed outcome carries only its message; prefixing "error: " lets tests compare failures
    // and successes as one string.
    if (!outcome) return "error: " + outcome.error();
    return json::write_compact(std::get<json::Value>(*outcome));
  }

  dispatch::CommandTable table_;
};

// Both a null `userId` and a body without the key clear the user, and a cleared user reads back as
// "local".
TEST_F(AppCommands, UserContextFollowsSetUserContext) {
  EXPECT_EQ(call("get_user_context"), "\"local\"");
  EXPECT_EQ(call("set_user_context", json::Object{{"userId", "user-42"}}), "null");
  EXPECT_EQ(call("get_user_context"), "\"user-42\"");
  EXPECT_EQ(call("set_user_context", json::Object{{"userId", nullptr}}), "null");
  EXPECT_EQ(call("get_user_context"), "\"local\"");
  EXPECT_EQ(call("set_user_context", json::Object{{"userId", "user-42"}}), "null");
  EXPECT_EQ(call("set_user_context"), "null") << "an absent key clears too";
  EXPECT_EQ(call("get_user_context"), "\"local\"");
}

TEST_F(AppCommands, RefusedUserIdLeavesTheCurrentUser) {
  ASSERT_EQ(call("set_user_context", json::Object{{"userId", "user-42"}}), "null");
  // Ids that look like paths, or are empty, are refused, and the refusal must leave the user set
  // above in place.
  for (const char* bad : {"../etc", "a/b", ""}) {
    EXPECT_TRUE(call("set_user_context", json::Object{{"userId", bad}}).starts_with("error: ")) << bad;
    EXPECT_EQ(call("get_user_context"), "\"user-42\"") << bad;
  }
  // A number fails argument decoding before the command runs; the first 40 characters are exactly
  // the fixed "invalid args" prefix, so the rest of the message is not pinned.
  EXPECT_EQ(call("set_user_context", json::Object{{"userId", 7}}).substr(0, 40),
            "error: invalid args `userId` for command");
}

TEST_F(AppCommands, WindowPinAndBackButton) {
  EXPECT_EQ(call("get_window_pin_support"), R"({"supported":true,"reason":null})");
  EXPECT_EQ(call("set_back_button_active", json::Object{{"active", true}}), "null");
  EXPECT_TRUE(call("set_back_button_active", json::Object{{"active", "yes"}})
                  .starts_with("error: invalid args `active` for command `set_back_button_active`: "));
  EXPECT_EQ(call("set_back_button_active"),
            "error: invalid args `active` for command `set_back_button_active`: command set_back_button_active "
            "missing required key active");
}

// This test builds its own table because the services must carry `pin_unsupported_reason`. The
// lambda captures `reason` by reference, so resetting it between the two asks shows that the
// reason is read on each call, not once at registration.
TEST(AppCommandsPin, ADisplayThatRefusesKeepAboveReportsItsReason) {
  dispatch::CommandTable table;
  platform::Services services;
  std::optional<std::string> reason = "wayland";
  services.pin_unsupported_reason = [&reason] { return reason; };
  register_commands(table, services);
  auto ask = [&table] {
    dispatch::Request request;
    request.name = "get_window_pin_support";
    request.body = json::Object{};
    std::promise<dispatch::Outcome> answer;
    dispatch::Dispatcher(table).dispatch_or_reject(std::move(request),
                                                    [&](dispatch::Outcome o) { answer.set_value(std::move(o)); });
    auto outcome = answer.get_future().get();
    return outcome ? json::write_compact(std::get<json::Value>(*outcome)) : "error: " + outcome.error();
  };
  EXPECT_EQ(ask(), R"({"supported":false,"reason":"wayland"})");
  reason.reset();
  EXPECT_EQ(ask(), R"({"supported":true,"reason":null})");
}

// Surrounding whitespace is trimmed, a blank value counts as missing, and so does a value that is
// not valid UTF-8; when both are missing, the URL is listed before the key.
TEST_F(AppCommands, CloudConfigReportsMissingVariablesInOrder) {
  struct Case {
    const char* url;
    const char* key;
    const char* answer;
  } cases[] = {
      {"https://x.supabase.co", "key", R"({"isConfigured":true,"message":"Cloud sync is configured and ready"})"},
      {"  https://x.supabase.co \t", " key ", R"({"isConfigured":true,"message":"Cloud sync is configured and ready"})"},
      {nullptr, nullptr,
       R"({"isConfigured":false,"message":"Cloud sync is not configured. Set environment variables to enable.",)"
       R"("missingConfig":["PLIXTA_SUPABASE_URL environment variable not set","PLIXTA_SUPABASE_ANON_KEY environment variable not set"]})"},
      {"   ", "key",
       R"({"isConfigured":false,"message":"Cloud sync is not configured. Set environment variables to enable.",)"
       R"("missingConfig":["PLIXTA_SUPABASE_URL environment variable not set"]})"},
      {"https://x.supabase.co", "\xFF",
       R"({"isConfigured":false,"message":"Cloud sync is not configured. Set environment variables to enable.",)"
       R"("missingConfig":["PLIXTA_SUPABASE_ANON_KEY environment variable not set"]})"},
  };
  for (const auto& c : cases) {
    // These change the real process environment, so both variables are unset again after the loop.
    c.url ? ::setenv("PLIXTA_SUPABASE_URL", c.url, 1) : ::unsetenv("PLIXTA_SUPABASE_URL");
    c.key ? ::setenv("PLIXTA_SUPABASE_ANON_KEY", c.key, 1) : ::unsetenv("PLIXTA_SUPABASE_ANON_KEY");
    EXPECT_EQ(call("check_cloud_config"), c.answer) << (c.url ? c.url : "(unset)");
  }
  ::unsetenv("PLIXTA_SUPABASE_URL");
  ::unsetenv("PLIXTA_SUPABASE_ANON_KEY");
}

// Names match exactly, with no case folding or trimming; the message echoes the name verbatim,
// which is why the second case shows two spaces.
TEST_F(AppCommands, UnknownAndNearMissNamesAreNotFound) {
  EXPECT_EQ(call("Get_User_Context"), "error: Command Get_User_Context not found");
  EXPECT_EQ(call("get_user_context "), "error: Command get_user_context  not found");
}

}  // namespace
}  // namespace plixta::app
