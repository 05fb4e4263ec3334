// The session in the real Secret Service (gnome-keyring in a D-Bus session
// of the test's own, see with-keyring).
#include <gtest/gtest.h>

#include "cloud/auth/session_store.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "support/run_task.hpp"

namespace plixta::cloud::auth {
namespace {

TEST(SecretService, TheSessionIsStoredReadAndClearedEntryByEntry) {
  auto secrets = platform::make_secret_service_store(std::string(kApplicationId));
  SessionStore store(secrets);
  ASSERT_TRUE(testing::run_to_end(store.clear_credentials()));
  auto empty = testing::run_to_end(store.read_session());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_FALSE(empty->refresh_token || empty->user_id || empty->user_email || empty->access_token);

  const StoredCredentials session{"u1", "a.b.c", "r\u00e9fresh", "2030-01-01T00:00:00+00:00", ""};
  auto stored = testing::run_to_end(store.store_credentials(session));
  ASSERT_TRUE(stored) << stored.error();
  auto read = testing::run_to_end(store.read_session());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->refresh_token, "r\u00e9fresh");
  EXPECT_EQ(read->user_id, "u1");
  EXPECT_EQ(read->user_email, "");
  EXPECT_EQ(read->access_token, "a.b.c");
  EXPECT_EQ(store.read_entry("expires_at"), "2030-01-01T00:00:00+00:00");

  // A second store replaces every entry rather than adding items.
  const StoredCredentials next{"u2", "d.e.f", "r2", "2031-01-01T00:00:00+00:00", "e@x"};
  ASSERT_TRUE(testing::run_to_end(store.store_credentials(next)));
  EXPECT_EQ(store.read_entry("refresh_token"), "r2");
  EXPECT_EQ(secrets->remove("refresh_token"), true);
  EXPECT_EQ(secrets->remove("refresh_token"), false);

  ASSERT_TRUE(testing::run_to_end(store.clear_credentials()));
  EXPECT_EQ(store.read_entry("access_token"), std::nullopt);
  EXPECT_EQ(store.read_entry("expires_at"), std::nullopt);
}

}  // namespace
}  // namespace plixta::cloud::auth

namespace plixta::cloud::auth {
namespace {

// Run with a session bus address that leads nowhere.
// No Secret Service is no verdict on the session: a read that cannot reach it
// must not look like "signed out", nor a clear that cannot like "cleared".
TEST(SecretServiceAbsent, StoresReadsAndClearsFailWithTheUnavailableCode) {
  SessionStore store(platform::make_secret_service_store(std::string(kApplicationId)));
  auto stored = testing::run_to_end(store.store_credentials({"u1", "a.b.c", "r", "2030-01-01T00:00:00+00:00", ""}));
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("PLATFORM_KEYRING_UNAVAILABLE: Failed to store refresh token: ")) << stored.error();
  auto read = testing::run_to_end(store.read_session());
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().starts_with("PLATFORM_KEYRING_UNAVAILABLE: Failed to read refresh_token: ")) << read.error();
  auto cleared = testing::run_to_end(store.clear_credentials());
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().starts_with("PLATFORM_KEYRING_UNAVAILABLE: Failed to clear refresh_token: "))
      << cleared.error();
}

}  // namespace
}  // namespace plixta::cloud::auth
