/*
 * Gives the session tests a fixture built on LocalBackendSuite. SetUp points XDG_DATA_HOME at a
 * data root for this process, seeds one confirmed account whose id is kept in `ada`, and records
 * every event sent on `channel` under `mutex`. It then empties the backend journal, so tests count
 * only their own requests. Helpers plant a stored session or a folder of boards and read back
 * events and store state. All members share one FakeCredentialStore: `store` wraps it, and
 * `services` hands that store, a TokenRefresher over it and the channel to the session code, so
 * whatever that code writes can be read through `fake`.
 */
#pragma once
// The session tests' fixture: the local backend of the suite, the credential
// store in memory, a data root of the test's own and the events sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "cloud/session/session.hpp"
#include "events/events.hpp"
#include "support/fake_credential_store.hpp"
#include "support/local_backend_suite.hpp"
#include "user_data/user_data.hpp"

namespace plixta::cloud::session {

namespace fs = std::filesystem;

class SessionTest : public testing::LocalBackendSuite {
 protected:
  void SetUp() override {
    // The base SetUp runs first because `seed` and `clear_journal` below use its `backend`.
    LocalBackendSuite::SetUp();
    // The process id keeps parallel test processes apart, and remove_all clears a root that an
    // earlier run left behind.
    root = fs::temp_directory_path() / ("plixta-session-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    // No test starts with a current user left over from the one before it.
    user_data::clear_current_user();
    ada = seed("ada@example.com", true);
    // The lock guards `events` so a test can read them while the session code emits from another
    // thread; payloads are kept as compact JSON text so tests can compare plain strings.
    channel->connect([this](std::string_view name, const json::Value& payload) {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(name), json::write_compact(payload));
    });
    backend->clear_journal();
  }
  void TearDown() override {
    // An empty handler replaces the recorder, which captures `this`.
    channel->connect({});
    user_data::clear_current_user();
    fs::remove_all(root);
  }

  std::string seed(std::string email, bool confirmed) {
    json::Object user{{"email", email}, {"password", "correct horse"}, {"confirmed", confirmed}};
    // The backend answers a user creation with the new id; the dereferences require that field to
    // be present and to be a string.
    return *backend->control("POST", "/users", json::Value(user)).find("id")->if_string();
  }
  void fault(json::Object f) { backend->control("POST", "/faults", json::Value(std::move(f))); }
  // A server-side session of Ada in the store, its token due or not.
  void store_session_of_ada(bool due) {
    json::Object who{{"email", "ada@example.com"}};
    // The backend issues a real server-side session, so a later refresh or logout made with these
    // stored tokens is one it recognises.
    const json::Value answer = backend->control("POST", "/sessions", json::Value(who));
    fake->set("refresh_token", *answer.find("refresh_token")->if_string());
    fake->set("access_token", *answer.find("access_token")->if_string());
    fake->set("user_id", ada);
    fake->set("user_email", "ada@example.com");
    // With `due`, the expiry is now, so the session code treats the access token as due and
    // refreshes it; otherwise an hour is left.
    fake->set("expires_at", time::format_rfc3339(due ? time::now() : time::now() + std::chrono::hours(1)));
    // Clearing the journal again keeps the session creation out of the tests' request counts.
    backend->clear_journal();
  }
  // Ada's folder with one board of her own and one shared by another account.
  fs::path seed_folder() {
    const fs::path folder = *user_data::user_data_dir(ada);
    // The board whose userId is `ada` counts as her own, and the other one counts as shared; the
    // sign-out tests rely on this split.
    write(folder / "boards.json",
          R"({"version":1,"boards":[{"id":"own","name":"Mine","userId":")" + ada +
              R"("},{"id":"shared","name":"Mood","userId":"someone-else"}]})");
    write(folder / "boards" / "board-own.json", R"({"board":{"id":"own"},"elements":[]})");
    write(folder / "boards" / "board-shared.json", R"({"board":{"id":"shared"},"elements":[]})");
    return folder;
  }
  static void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> events_named(std::string_view name) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (auto& [n, p] : events) {
      if (n == name) out.push_back(p);
    }
    return out;
  }
  // The store counts as empty only when all five session entries are absent.
  bool store_empty() const {
    for (auto name : {"refresh_token", "user_id", "user_email", "access_token", "expires_at"}) {
      if (fake->get(name)) return false;
    }
    return true;
  }

  fs::path root;
  std::string ada;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  std::shared_ptr<testing::FakeCredentialStore> fake = std::make_shared<testing::FakeCredentialStore>();
  std::shared_ptr<auth::SessionStore> store = std::make_shared<auth::SessionStore>(fake);
  std::shared_ptr<events::Channel> channel = std::make_shared<events::Channel>();
  SessionServices services{store, std::make_shared<TokenRefresher>(store, channel), channel};
};

}  // namespace plixta::cloud::session
