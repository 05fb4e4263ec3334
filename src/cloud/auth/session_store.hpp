#pragma once
// The signed-in session in the credential store: five entries under the
// application identifier, read, stored and cleared on the blocking pool
// under a time limit, behind one circuit breaker that stops all three after
// three time-outs in a row. Every error text begins with
// "PLATFORM_KEYRING_UNAVAILABLE: ".
//
// A store or clear abandoned at its time limit runs on; each one takes a
// generation when it starts and writes an entry only while no newer store or
// clear has started, so a late write never brings back a spent refresh token
// or a signed-out session.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "cloud/types/auth_types.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "util/result.hpp"

namespace plixta::cloud::auth {

inline constexpr std::string_view kApplicationId = "com.plixta.desktop";
inline constexpr std::chrono::seconds kKeyringOpTimeout{5};
inline constexpr std::uint8_t kKeyringBreakerThreshold = 3;

class SessionStore {
 public:
  explicit SessionStore(std::shared_ptr<platform::CredentialStore> store,
                        std::chrono::milliseconds limit = kKeyringOpTimeout);

  // One entry on the calling thread, no limit, outside the breaker; absent on any failure.
  std::optional<std::string> read_entry(std::string_view user_name) const;
  // The four session entries (the expiry is read on its own with read_entry).
  boost::asio::awaitable<Result<KeyringSession>> read_session();
  boost::asio::awaitable<Status> store_credentials(StoredCredentials credentials);
  boost::asio::awaitable<Status> clear_credentials();

  std::uint8_t consecutive_timeouts() const { return timeouts_.load(); }

 private:
  template <class T>
  boost::asio::awaitable<Result<T>> run_operation(std::string_view name, const std::function<Result<T>()>& work);
  bool breaker_open() const { return timeouts_.load() >= kKeyringBreakerThreshold; }

  // What abandoned work may still touch: shared with it, so it outlives this object if it must.
  struct Writes {
    std::shared_ptr<platform::CredentialStore> store;
    std::atomic<std::uint64_t> generation{0};
    std::mutex mutex;  // held across the generation check and the write of one entry
    Status write_entries(const StoredCredentials& credentials, std::uint64_t generation);
    Status clear_entries(std::uint64_t generation);
  };

  std::shared_ptr<Writes> writes_;
  std::chrono::milliseconds limit_;
  std::atomic<std::uint8_t> timeouts_{0};
};

}  // namespace plixta::cloud::auth
