/*
 * Tests SessionStore over a FakeCredentialStore that can refuse, throw or hang on each call. Each
 * store operation returns a task that run_to_end drives to its end, while read_entry reads a
 * single entry directly. The cases cover the five-entry layout, a refusal partway through a store,
 * exceptions turned into error text, and a timeout counter. That counter refuses calls once three
 * timeouts come in a row and starts again after an operation finishes in time. The last case shows
 * that a store abandoned at its limit and a clear queued behind it still run in order once the
 * fake lets go.
 */
#include <gtest/gtest.h>

#include <thread>

#include "cloud/auth/session_store.hpp"
#include "support/fake_credential_store.hpp"
#include "support/run_task.hpp"

namespace plixta::cloud::auth {
namespace {

using testing::run_to_end;

// Each suffix gives a distinct user id, access token and refresh token, so a test can tell which
// store wrote an entry; the e-mail is left empty.
StoredCredentials sample(std::string suffix) {
  return {"user-" + suffix, "a.b." + suffix, "refresh-" + suffix, "2030-01-01T00:00:00+00:00", ""};
}

// Waits (bounded) until `done` holds; the caller asserts afterwards.
template <class F>
void wait_until(F done) {
  // 2000 rounds of 5 ms bound the wait at about ten seconds; running out does not fail the test,
  // so the assertions that follow report the outcome.
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Five entries are written, but read_session gives back only the four credentials; expires_at is
// read through read_entry.
TEST(SessionStore, StoresFiveEntriesAndReadsFourBack) {
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  SessionStore store(fake);
  auto empty = run_to_end(store.read_session());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->refresh_token || empty->user_id || empty->user_email || empty->access_token);

  ASSERT_TRUE(run_to_end(store.store_credentials(sample("1"))));
  EXPECT_EQ(fake->get("user_email"), "");  // an empty e-mail is stored like any value
  EXPECT_EQ(store.read_entry("expires_at"), "2030-01-01T00:00:00+00:00");
  auto session = run_to_end(store.read_session());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->refresh_token, "refresh-1");
  EXPECT_EQ(session->access_token, "a.b.1");

  ASSERT_TRUE(run_to_end(store.clear_credentials()));
  EXPECT_FALSE(fake->get("refresh_token") || fake->get("expires_at") || fake->get("user_id"));
}

TEST(SessionStore, AFailedEntryStopsTheStoreWithItsLabel) {
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  SessionStore store(fake);
  ASSERT_TRUE(run_to_end(store.store_credentials(sample("old"))));
  fake->fail_entry("user_email");
  // Entries are written one at a time: refresh_token and user_id already hold the new values,
  // user_email is refused, and nothing after it is written, so access_token keeps the old one.
  auto stored = run_to_end(store.store_credentials(sample("new")));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "PLATFORM_KEYRING_UNAVAILABLE: Failed to store user email: store refused");
  EXPECT_EQ(fake->get("refresh_token"), "refresh-new");
  EXPECT_EQ(fake->get("user_id"), "user-new");
  EXPECT_EQ(fake->get("access_token"), "a.b.old");
}

TEST(SessionStore, AThrowingStoreAnswersThePanicText) {
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  SessionStore store(fake);
  // An exception from the fake becomes error text rather than a timeout: the counter stays at 0,
  // and read_entry answers nullopt instead of throwing.
  fake->throw_on_every_call(true);
  auto read = run_to_end(store.read_session());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "PLATFORM_KEYRING_UNAVAILABLE: Keyring read panicked: store exploded");
  EXPECT_EQ(store.consecutive_timeouts(), 0);
  EXPECT_EQ(store.read_entry("refresh_token"), std::nullopt);
}

TEST(SessionStore, TimeoutsOpenTheBreakerAndAnInTimeOperationClosesIt) {
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  // The limit is 1000 ms, which the message shows as 1s.
  SessionStore store(fake, std::chrono::milliseconds(1000));
  // Every call now blocks inside the fake until release, so each operation reaches the limit.
  fake->hang();
  auto first = run_to_end(store.store_credentials(sample("1")));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(),
            "PLATFORM_KEYRING_UNAVAILABLE: Keyring store timed out after 1s. On Linux, ensure a secrets service "
            "(gnome-keyring, kwallet) is running.");
  EXPECT_EQ(store.consecutive_timeouts(), 1);
  EXPECT_FALSE(run_to_end(store.read_session()));
  // A timeout of a different operation still adds to the same count.
  EXPECT_EQ(store.consecutive_timeouts(), 2);
  fake->release();
  // The abandoned calls still hold the fake; if the read queued behind them, it would time out
  // again.
  wait_until([&] { return fake->waiting() == 0; });
  ASSERT_TRUE(run_to_end(store.read_session()));  // in time: the count starts again
  EXPECT_EQ(store.consecutive_timeouts(), 0);

  fake->hang();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(run_to_end(store.clear_credentials()));
  EXPECT_EQ(store.consecutive_timeouts(), 3);
  // Counted before the refused read, so the next check can show that the read added no blocked
  // call.
  const int waiting = fake->waiting();
  auto refused = run_to_end(store.read_session());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "PLATFORM_KEYRING_UNAVAILABLE: Keyring circuit breaker open — too many consecutive timeouts. Restart "
            "the app to retry.");
  EXPECT_EQ(fake->waiting(), waiting);  // the open breaker never reached the store
  fake->release();
}

TEST(SessionStore, AStoreAbandonedAtItsLimitDoesNotReviveAClearedSession) {
  auto fake = std::make_shared<testing::FakeCredentialStore>();
  SessionStore store(fake, std::chrono::milliseconds(1000));
  fake->hang();
  // The store gives up at its limit while its first write is still blocked inside the fake.
  EXPECT_FALSE(run_to_end(store.store_credentials(sample("late"))));  // stuck inside its first entry
  wait_until([&] { return fake->waiting() == 1; });
  // The clear queues behind the blocked write instead of running beside it, so it too times out
  // before removing anything.
  EXPECT_FALSE(run_to_end(store.clear_credentials()));  // waits behind it, times out too
  fake->release();
  // The late store lands its one pending entry; the clear then removes all five.
  wait_until([&] { return fake->calls_done() >= 6; });
  wait_until([&] { return !fake->get("refresh_token"); });
  // Six calls are one pending write plus five removals; exactly six shows that the abandoned store
  // never wrote its other four entries.
  EXPECT_EQ(fake->calls_done(), 6);
  for (const char* name : {"refresh_token", "user_id", "user_email", "access_token", "expires_at"}) {
    EXPECT_EQ(fake->get(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace plixta::cloud::auth
