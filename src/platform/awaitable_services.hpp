#pragma once
// The desktop services as a command handler awaits them: the task waits
// without holding a worker while the user keeps a dialog open.
//   PLIXTA_CO_TRY(auto chosen, co_await platform::save(*dialogs, std::move(options)));
#include <optional>
#include <string>

#include "platform/services.hpp"
#include "runtime/asio.hpp"

namespace plixta::platform {

inline boost::asio::awaitable<Result<std::optional<std::string>>> save(Dialogs& dialogs, SaveDialogOptions options) {
  return runtime::answer_of<Result<std::optional<std::string>>>(
      [&dialogs, options = std::move(options)](Answer<std::optional<std::string>> answer) mutable {
        dialogs.save(std::move(options), std::move(answer));
      });
}

inline boost::asio::awaitable<Result<std::optional<std::string>>> read_text(Clipboard& clipboard) {
  return runtime::answer_of<Result<std::optional<std::string>>>(
      [&clipboard](Answer<std::optional<std::string>> answer) { clipboard.read_text(std::move(answer)); });
}

}  // namespace plixta::platform
