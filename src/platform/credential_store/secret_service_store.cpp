/*
 * Keeps the credential store's text secrets in the Secret Service through libsecret's blocking
 * password calls. Every call matches entries under one schema by two string attributes: the
 * store's service and the user name. Each GError is turned into a failure message and freed by
 * take_error.
 */
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "platform/credential_store/credential_store.hpp"

namespace plixta::platform {
namespace {

// Defined once and shared by every call; the attribute list ends with a null name, and these two
// attributes alone identify an entry.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "com.plixta.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// Takes ownership of `error`: it frees the error and returns its message. With no error it returns
// a generic message, which write relies on when the store reports failure without one.
std::string take_error(GError* error) {
  std::string message = error && error->message ? error->message : "unknown Secret Service failure";
  if (error) g_error_free(error);
  return message;
}

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

  Result<std::optional<std::string>> read(std::string_view user_name) override {
    const std::string user(user_name);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_.c_str(), "username",
                                                user.c_str(), nullptr);
    if (error) return fail(take_error(error));
    // No error and no secret means no matching entry.
    if (!secret) return std::nullopt;
    std::string out(secret);
    // The text is copied out before the secret is released with libsecret's own free call.
    secret_password_free(secret);
    return std::optional(std::move(out));
  }

  std::expected<void, CredentialFailure> write(std::string_view user_name, std::string_view secret) override {
    const std::string user(user_name);
    const std::string value(secret);
    // The label is the service and the user name joined by a space: service "app" and user "u1"
    // give "app u1".
    const std::string label = fmt::format("{} {}", service_, user);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       value.c_str(), nullptr, &error, "service", service_.c_str(),
                                                       "username", user.c_str(), nullptr);
    // Either an error or a false result counts as failure, always reported at the Set stage.
    if (error || !stored) {
      return std::unexpected(CredentialFailure{CredentialFailure::Stage::Set, take_error(error)});
    }
    return {};
  }

  Result<bool> remove(std::string_view user_name) override {
    const std::string user(user_name);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_.c_str(),
                                                        "username", user.c_str(), nullptr);
    if (error) return fail(take_error(error));
    // No error and nothing cleared means there was no entry to remove.
    return removed != FALSE;
  }

 private:
  std::string service_;
};

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store(std::string service) {
  return std::make_shared<SecretServiceStore>(std::move(service));
}

}  // namespace plixta::platform
