#pragma once
// The short-lived HTTP/1.1 server behind the browser sign-in's redirect
// address: 127.0.0.1 on a port the system picks, one request per connection,
// only `GET /callback` with the expected "state" counts. It answers the
// browser with a small fixed page and hands the code (or the provider's
// error) to the waiting sign-in, then closes everything. Slow or silent
// clients are bounded: 16 served at once, 64 more told "busy", the rest
// closed unanswered.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "util/result.hpp"

namespace plixta::cloud::oauth {

struct CallbackCode {
  std::string code;
};
struct CallbackProviderError {
  std::string error;
  std::string error_code;
};
using OAuthCallbackOutcome = std::variant<CallbackCode, CallbackProviderError>;

// What one request head earns: the status and page to answer, and an
// outcome only for a well-formed callback with the right state.
struct CallbackAnswer {
  std::uint16_t status = 400;
  std::optional<OAuthCallbackOutcome> outcome;
};
// `head`: the request head as text (request line first).
CallbackAnswer examine_callback_request(std::string_view head, std::string_view expected_state);
// The whole HTTP response for `answer`, written in one piece.
std::string callback_response(const CallbackAnswer& answer);

struct ListenerState;

class CallbackListener {
 public:
  // Binds 127.0.0.1:0; "Failed to start the local sign-in listener: {}".
  static Result<CallbackListener> start(const boost::asio::any_io_executor& executor);
  std::uint16_t port() const { return port_; }

  // Completes with the first outcome a request produces; never fails. When
  // the awaiting operation is cancelled, every connection and the listening
  // socket close at once, as they do after an outcome. Run it once, on the
  // executor given to `start` (a strand: the connections share its state).
  boost::asio::awaitable<OAuthCallbackOutcome> accept_loop(std::string expected_state);

 private:
  std::shared_ptr<ListenerState> state_;
  std::uint16_t port_ = 0;
};

}  // namespace plixta::cloud::oauth
