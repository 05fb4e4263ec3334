/*
 * Keeps the signed-in session's secrets in a platform credential store, one named entry per field.
 * Each keyring job runs on the blocking pool through with_limit, and run_operation turns how it
 * ended into a Result. run_operation refuses work while breaker_open() is true, clears the timeout
 * count after any in-time finish and counts consecutive timeouts. Each store or clear takes a new
 * value of the shared generation counter, checked under the Writes mutex before every entry, so
 * work overtaken by a later store or clear stops at its next entry.
 */
#include "cloud/auth/session_store.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <functional>
#include <variant>

#include "logging/log.hpp"
#include "runtime/asio.hpp"

namespace plixta::cloud::auth {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "cloud::auth::desktop_store";
constexpr std::string_view kBreakerOpen =
    "PLATFORM_KEYRING_UNAVAILABLE: Keyring circuit breaker open — too many consecutive timeouts. Restart the app to "
    "retry.";

// One keyring entry: user_name names it in the store, label names it in logs and errors, and field
// points at the credential it holds.
struct Row {
  std::string_view user_name;
  std::string_view label;
  std::string StoredCredentials::*field;
};
// The order of every store.
constexpr std::array<Row, 5> kRows{{
    {"refresh_token", "refresh token", &StoredCredentials::refresh_token},
    {"user_id", "user ID", &StoredCredentials::user_id},
    {"user_email", "user email", &StoredCredentials::user_email},
    {"access_token", "access token", &StoredCredentials::access_token},
    {"expires_at", "expiration", &StoredCredentials::expires_at},
}};

// How one piece of blocking work ended.
template <class T>
struct Ended {
  // value is filled only for InTime; panic holds the exception text for Panicked.
  enum class How { InTime, TimedOut, Panicked } how = How::InTime;
  std::optional<T> value;
  std::string panic;
};

// Runs `work` on the blocking pool and resumes after it ends or after
// `limit`, whichever comes first; an abandoned work runs on to its end.
// Not a coroutine: the work moves straight into the posted job.
template <class T>
asio::awaitable<Ended<T>> with_limit(std::function<T()> work, std::chrono::milliseconds limit) {
  struct Shared {
    std::mutex mutex;
    bool settled = false;
    std::move_only_function<void(Ended<T>)> resume;
    std::optional<asio::steady_timer> timer;
  };
  // Whichever of the timer and the work settles first wins. The flag is set under the mutex, and
  // resume is moved out and called after unlocking, so a later settle returns without doing
  // anything.
  auto settle = [](const std::shared_ptr<Shared>& s, Ended<T> ended) {
    std::move_only_function<void(Ended<T>)> resume;
    {
      std::lock_guard lock(s->mutex);
      if (s->settled) return;
      s->settled = true;
      resume = std::move(s->resume);
    }
    resume(std::move(ended));
  };
  asio::use_awaitable_t<> token;
  return asio::async_initiate<asio::use_awaitable_t<>, void(Ended<T>)>(
      [settle, limit, work = std::move(work)](auto handler) mutable {
        auto shared = std::make_shared<Shared>();
        auto executor = asio::get_associated_executor(handler, runtime::io_executor());
        // The handler is posted to its associated executor (the io executor by default), so the
        // awaiting coroutine never resumes on a blocking-pool thread.
        shared->resume = [handler = std::move(handler), executor](Ended<T> ended) mutable {
          asio::post(executor, [handler = std::move(handler), ended = std::move(ended)]() mutable {
            std::move(handler)(std::move(ended));
          });
        };
        shared->timer.emplace(runtime::io_executor(), limit);
        // A cancelled wait ends with an error code and settles nothing; only a wait that runs out
        // reports TimedOut.
        shared->timer->async_wait([shared, settle](boost::system::error_code ec) {
          if (!ec) settle(shared, Ended<T>{Ended<T>::How::TimedOut, std::nullopt, {}});
        });
        // Both the timer handler and this job capture shared, so the state lives until the later
        // of them finishes, even after a timeout has resumed the caller.
        asio::post(runtime::blocking_executor(), [shared, settle, work = std::move(work)]() mutable {
          Ended<T> ended;
          try {
            ended.value.emplace(work());
          } catch (const std::exception& e) {
            // Any exception from the work becomes Panicked with its message instead of escaping
            // the pool thread.
            ended = Ended<T>{Ended<T>::How::Panicked, std::nullopt, e.what()};
          } catch (...) {
            ended = Ended<T>{Ended<T>::How::Panicked, std::nullopt, "unknown exception"};
          }
          settle(shared, std::move(ended));
          // Once the work ends, the timer is cancelled on its own executor, whether or not the
          // work won.
          asio::post(shared->timer->get_executor(), [shared] { shared->timer->cancel(); });
        });
      },
      token);
}

}  // namespace

SessionStore::SessionStore(std::shared_ptr<platform::CredentialStore> store, std::chrono::milliseconds limit)
    : writes_(std::make_shared<Writes>()), limit_(limit) {
  writes_->store = std::move(store);
}

// Reads one entry directly on the calling thread, with no time limit or breaker; a missing entry
// or any exception gives nullopt.
std::optional<std::string> SessionStore::read_entry(std::string_view user_name) const {
  try {
    auto secret = writes_->store->read(user_name);
    if (!secret) return std::nullopt;
    return *secret;
  } catch (...) {
    return std::nullopt;
  }
}

template <class T>
asio::awaitable<Result<T>> SessionStore::run_operation(std::string_view name, const std::function<Result<T>()>& work) {
  // An open breaker fails at once, without starting any keyring work.
  if (breaker_open()) co_return fail(std::string(kBreakerOpen));
  auto ended = co_await with_limit<Result<T>>(work, limit_);
  using How = typename Ended<Result<T>>::How;
  switch (ended.how) {
    case How::InTime:
      // Finishing in time resets the consecutive-timeout count, even when the work returned an
      // error.
      timeouts_.store(0);
      co_return std::move(*ended.value);
    case How::Panicked:
      // A panic neither resets nor raises the timeout count.
      log::error(kTarget, "Keyring {} task panicked: {}", name, ended.panic);
      co_return fail(fmt::format("PLATFORM_KEYRING_UNAVAILABLE: Keyring {} panicked: {}", name, ended.panic));
    case How::TimedOut: break;
  }
  std::uint8_t before = timeouts_.load();
  // Saturating increment: compare_exchange_weak reloads before on failure, and the loop stops at
  // 255 so the count never wraps; a count of 3 becomes 4.
  while (before < 255 && !timeouts_.compare_exchange_weak(before, static_cast<std::uint8_t>(before + 1))) {
  }
  const unsigned count = before < 255 ? before + 1u : 255u;
  if (count >= kKeyringBreakerThreshold) {
    log::warn(kTarget,
              "Keyring circuit breaker tripped after {} consecutive timeouts — subsequent operations will fail "
              "immediately until a success resets it",
              count);
  }
  // Truncated to whole seconds, so a 1500 ms limit shows as 1s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
  log::error(kTarget, "Keyring {} timed out after {}s — secrets service may be unavailable", name, seconds);
  co_return fail(fmt::format(
      "PLATFORM_KEYRING_UNAVAILABLE: Keyring {} timed out after {}s. On Linux, ensure a secrets service (gnome-keyring, "
      "kwallet) is running.",
      name, seconds));
}

asio::awaitable<Result<KeyringSession>> SessionStore::read_session() {
  // Reads four entries in order; expires_at is not read. Only a failed read fails the session. The
  // job holds the store by shared_ptr, so an abandoned read still has a live store.
  const std::function<Result<KeyringSession>()> work = [store = writes_->store] {
    // A missing entry is no session; a store that cannot answer is no verdict on it.
    KeyringSession session;
    for (auto [name, field] : {std::pair{"refresh_token", &KeyringSession::refresh_token},
                               std::pair{"user_id", &KeyringSession::user_id},
                               std::pair{"user_email", &KeyringSession::user_email},
                               std::pair{"access_token", &KeyringSession::access_token}}) {
      auto secret = store->read(name);
      if (!secret) {
        return Result<KeyringSession>(
            fail(fmt::format("PLATFORM_KEYRING_UNAVAILABLE: Failed to read {}: {}", name, secret.error())));
      }
      session.*field = std::move(*secret);
    }
    return Result<KeyringSession>(std::move(session));
  };
  co_return co_await run_operation<KeyringSession>("read", work);
}

// Writes the entries in kRows order, each under the mutex and only after checking that generation
// is still the newest.
Status SessionStore::Writes::write_entries(const StoredCredentials& credentials, std::uint64_t generation) {
  for (const Row& row : kRows) {
    log::debug(kTarget, "Storing {} in keyring...", row.label);
    {
      std::lock_guard lock(mutex);
      // A newer store or clear has begun, so the remaining entries are left to it and this write
      // ends as a success.
      if (this->generation.load() != generation) {
        log::info(kTarget, "A newer session write has started; dropping this one's remaining entries");
        return {};
      }
      auto written = store->write(row.user_name, credentials.*row.field);
      if (!written) {
        const auto& failure = written.error();
        // A failure to open the store is reported as keyring access; any other failure names the
        // entry.
        if (failure.stage == platform::CredentialFailure::Stage::Open) {
          return fail(fmt::format("PLATFORM_KEYRING_UNAVAILABLE: Failed to access keyring: {}", failure.message));
        }
        return fail(fmt::format("PLATFORM_KEYRING_UNAVAILABLE: Failed to store {}: {}", row.label, failure.message));
      }
    }
    log::debug(kTarget, "Stored {} successfully", row.label);
  }
  log::info(kTarget, "Stored credentials for user {}", credentials.user_id);
  // Only fingerprints of the tokens reach the log.
  log::debug(kTarget, "Credential format: access_token={}, refresh_token={}",
             log::token_fingerprint(credentials.access_token), log::token_fingerprint(credentials.refresh_token));
  return {};
}

Status SessionStore::Writes::clear_entries(std::uint64_t generation) {
  // Every entry is tried; one that stays behind fails the clear, or the session would come back at the next start.
  std::optional<std::string> first_failure;
  for (std::string_view name : {"refresh_token", "user_id", "user_email", "access_token", "expires_at"}) {
    // The lock is taken per entry, so a store started meanwhile can take over between removals; a
    // generation mismatch ends the clear as a success.
    std::lock_guard lock(mutex);
    if (this->generation.load() != generation) return {};
    auto removed = store->remove(name);
    if (!removed) {
      log::warn(kTarget, "Unexpected error clearing credential {}: {}", name, removed.error());
      if (!first_failure) {
        first_failure = fmt::format("PLATFORM_KEYRING_UNAVAILABLE: Failed to clear {}: {}", name, removed.error());
      }
    } else if (!*removed) {
      log::debug(kTarget, "Credential {} not found (already cleared)", name);
    }
  }
  if (first_failure) return fail(std::move(*first_failure));
  log::info(kTarget, "Cleared all credentials from keychain");
  return {};
}

asio::awaitable<Status> SessionStore::store_credentials(StoredCredentials credentials) {
  if (breaker_open()) co_return fail(std::string(kBreakerOpen));
  log::debug(kTarget, "store_credentials_with_timeout: starting (timeout={}s)",
             std::chrono::duration_cast<std::chrono::seconds>(limit_).count());
  // fetch_add returns the old value, so this store takes the new one (4 becomes 5), and any
  // earlier write still running stops at its next entry.
  const std::uint64_t generation = writes_->generation.fetch_add(1) + 1;
  const std::function<Result<std::monostate>()> work = [writes = writes_, credentials = std::move(credentials),
                                                         generation]() -> Result<std::monostate> {
    PLIXTA_CHECK(writes->write_entries(credentials, generation));
    return std::monostate{};
  };
  auto result = co_await run_operation<std::monostate>("store", work);
  // Errors from run_operation, a failed write among them, pass through unchanged.
  if (!result) co_return fail(std::move(result).error());
  co_return Status{};
}

asio::awaitable<Status> SessionStore::clear_credentials() {
  if (breaker_open()) co_return fail(std::string(kBreakerOpen));
  // The counter moves before the job is queued, so an in-flight store stops writing at its next
  // entry once this clear has started.
  const std::uint64_t generation = writes_->generation.fetch_add(1) + 1;
  const std::function<Result<std::monostate>()> work = [writes = writes_, generation]() -> Result<std::monostate> {
    PLIXTA_CHECK(writes->clear_entries(generation));
    return std::monostate{};
  };
  auto result = co_await run_operation<std::monostate>("clear", work);
  if (!result) co_return fail(std::move(result).error());
  co_return Status{};
}

}  // namespace plixta::cloud::auth
