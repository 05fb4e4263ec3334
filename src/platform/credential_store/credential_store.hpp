#pragma once
// The operating system's credential store as the core sees it: text secrets
// of one application, one entry per user name. Calls block (a store may hang
// or ask to be unlocked), so callers run them on the blocking pool.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::platform {

struct CredentialFailure {
  enum class Stage { Open, Set };
  Stage stage = Stage::Set;
  std::string message;  // the store's own description
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The entry's secret; nothing when there is no such entry.
  virtual Result<std::optional<std::string>> read(std::string_view user_name) = 0;
  // Creates or replaces the entry.
  virtual std::expected<void, CredentialFailure> write(std::string_view user_name, std::string_view secret) = 0;
  // False when there was no such entry.
  virtual Result<bool> remove(std::string_view user_name) = 0;
};

// The Secret Service (libsecret) under one schema: every entry carries the
// attributes service = `service` and username = its user name.
std::shared_ptr<CredentialStore> make_secret_service_store(std::string service);

}  // namespace plixta::platform
