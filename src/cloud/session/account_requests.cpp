/*
 * Sends sign-up and password-reset requests to the backend's auth endpoints after checking email
 * and password locally. Both requests carry a redirect_to page of the web front end, built by
 * address_returning_to. A sign-up answer with tokens becomes a stored session (SignedIn); one with
 * only a user means email confirmation is pending. Refusals become fixed message texts, and their
 * status is logged.
 */
#include "cloud/session/account_requests.hpp"

#include <fmt/format.h>

#include "cloud/auth/auth_errors.hpp"
#include "cloud/client/cloud_client.hpp"
#include "config/cloud_settings.hpp"
#include "logging/log.hpp"
#include "textutil/text.hpp"

namespace plixta::cloud::session {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "cloud::auth";
constexpr std::size_t kMinPasswordLength = 12;
constexpr std::size_t kMaxPasswordLength = 128;

// A byte-range test, so only ASCII counts: non-ASCII letters satisfy neither the uppercase nor the
// lowercase rule.
bool has_byte_in(std::string_view text, char low, char high) {
  for (const char c : text) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

// The auth endpoint `path` with the web app's page `page` as "redirect_to".
Result<std::string> address_returning_to(const CloudClient& client, std::string_view path, std::string_view page) {
  auto endpoint = http::parse_url(client.auth_base() + std::string(path));
  if (!endpoint) return fail(fmt::format("Invalid Supabase URL: {}", endpoint.error()));
  // "&" is chosen only when the endpoint already has a query; for "/signup" the result is
  // "...signup?redirect_to=...".
  const char separator = endpoint->text.find('?') == std::string::npos ? '?' : '&';
  // The whole page address is form-encoded so it stays a single parameter value.
  return fmt::format("{}{}redirect_to={}", endpoint->text, separator,
                     http::form_encode(config::frontend_base_url() + std::string(page)));
}

// A null password leaves the field out, so the reset body carries only the email.
std::string email_request_body(std::string_view email, const std::string* password) {
  json::Object body;
  body.push_back("email", std::string(email));
  if (password) body.push_back("password", *password);
  return json::write_compact(json::Value(std::move(body)));
}

// 422 maps to kAccountExists, 429 to kTooManySignUps, and any other status to kSignUpFailed, each
// with a log line.
std::string sign_up_refusal(std::uint16_t status) {
  if (status == 422) {
    log::warn("cloud::client", "Signup failed: user may already exist");
    return std::string(kAccountExists);
  }
  if (status == 429) {
    log::warn("cloud::client", "Signup rate limited");
    return std::string(kTooManySignUps);
  }
  log::warn("cloud::client", "Signup failed with status: {}", http::status_with_reason(status));
  return std::string(kSignUpFailed);
}

}  // namespace

Status validate_password(std::string_view password) {
  // Length is counted in code points, not bytes: twelve two-byte characters count as 12, and the
  // accepted range is 12 to 128 inclusive.
  const std::size_t length = text::code_point_count(password);
  if (length < kMinPasswordLength) return fail(fmt::format("Password must be at least {} characters", kMinPasswordLength));
  if (length > kMaxPasswordLength) {
    return fail(fmt::format("Password exceeds maximum length of {} characters", kMaxPasswordLength));
  }
  if (password.find('\0') != std::string_view::npos) return fail("Password contains invalid characters");
  // Example: "Abcdefghijk1" is 12 code points with an uppercase letter, a lowercase letter and a
  // digit, so it passes.
  if (!has_byte_in(password, 'A', 'Z')) return fail("Password must contain at least one uppercase letter");
  if (!has_byte_in(password, 'a', 'z')) return fail("Password must contain at least one lowercase letter");
  if (!has_byte_in(password, '0', '9')) return fail("Password must contain at least one number");
  return {};
}

// Gives {"status":"signedIn","session":…} or {"status":"confirmationRequired","email":…}.
json::Value sign_up_json(const SignUpResult& result) {
  json::Object object;
  if (const auto* signed_in = std::get_if<SignedIn>(&result)) {
    object.push_back("status", "signedIn");
    object.push_back("session", session_json(signed_in->session));
  } else {
    object.push_back("status", "confirmationRequired");
    object.push_back("email", std::get<ConfirmationRequired>(result).email);
  }
  return json::Value(std::move(object));
}

asio::awaitable<Result<SignUpResult>> sign_up(const SessionServices& services, std::string email, std::string password) {
  if (auto valid = validate_email(email); !valid) co_return fail(std::move(valid).error());
  if (auto valid = validate_password(password); !valid) co_return fail(std::move(valid).error());
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  log::debug(kTarget, "sign_up: calling Supabase...");
  // Sign-up links return to the web app's "/signin" page; reset links return to "/auth/reset".
  auto address = address_returning_to(*client, "/signup", "/signin");
  if (!address) co_return fail(std::move(address).error());
  const std::string body = email_request_body(email, &password);
  auto answer = co_await client->http.send(client->backend_json_request("POST", std::move(*address), {}, body));
  if (!answer) co_return fail(auth_request_failure("sign-up", answer.error()));
  const std::uint16_t status = answer->head.status;
  if (status < 200 || status > 299) co_return fail(sign_up_refusal(status));

  // Readable tokens choose the signed-in branch; any other 2xx body is read as a bare user
  // awaiting confirmation.
  if (auto tokens = read_auth_response(answer->body)) {
    auto session = session_from_answer(*tokens, time::now(), email);
    if (!session) co_return fail(auth::auth_parse_error("sign-up", session.error()));
    log::debug(kTarget, "sign_up: Supabase returned a session, storing credentials...");
    auto handed = co_await store_session(services, *session);
    if (!handed) co_return fail(std::move(handed).error());
    log::info(kTarget, "User signed up: {}", session->user_id);
    co_return SignedIn{std::move(*session)};
  }
  auto user = read_user(answer->body);
  if (!user) co_return fail(auth::auth_parse_error("sign-up", user.error()));
  log::info(kTarget, "Sign-up pending email confirmation");
  // The email from the answer is preferred, with the requested address as fallback.
  co_return ConfirmationRequired{user->email.value_or(email)};
}

asio::awaitable<Status> reset_password(std::string email) {
  if (auto valid = validate_email(email); !valid) co_return fail(std::move(valid).error());
  auto client = build_cloud_client();
  if (!client) co_return fail(std::move(client).error());
  auto address = address_returning_to(*client, "/recover", "/auth/reset");
  if (!address) co_return fail(std::move(address).error());
  const std::string body = email_request_body(email, nullptr);
  auto answer = co_await client->http.send(client->backend_json_request("POST", std::move(*address), {}, body));
  if (!answer) co_return fail(auth_request_failure("password reset", answer.error()));
  const std::uint16_t status = answer->head.status;
  // Every non-2xx status gives the same fixed message; the status appears only in the log.
  if (status < 200 || status > 299) {
    log::warn("cloud::client", "Password recovery failed with status: {}", http::status_with_reason(status));
    co_return fail(std::string(kResetMailFailed));
  }
  log::info(kTarget, "Password reset email requested");
  co_return Status{};
}

}  // namespace plixta::cloud::session
