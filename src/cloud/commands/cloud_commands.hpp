#pragma once
// The cloud client's commands for the page: account preferences, the
// backend-function proxy, the access token for the realtime client and the
// cancellation of a pending browser sign-in.
#include <memory>

#include "cloud/auth/session_store.hpp"
#include "cloud/oauth/pending_sign_in.hpp"
#include "cloud/token_refresh/token_refresh.hpp"
#include "dispatch/command.hpp"
#include "platform/services.hpp"

namespace plixta::cloud {

// The process-wide cloud state the commands share.
struct CloudServices {
  std::shared_ptr<auth::SessionStore> sessions;
  std::shared_ptr<TokenRefresher> tokens;
  std::shared_ptr<oauth::PendingSignIn> pending_sign_in;
  std::shared_ptr<platform::Opener> browser;  // opens the browser sign-in's address
  std::shared_ptr<events::Channel> events;
};

// One set per process, over the given credential store, announcing on `events`.
CloudServices make_cloud_services(std::shared_ptr<platform::CredentialStore> credentials,
                                  std::shared_ptr<events::Channel> events,
                                  std::shared_ptr<platform::Opener> browser = nullptr);

void register_cloud_commands(dispatch::CommandTable& table, const CloudServices& services);

}  // namespace plixta::cloud
