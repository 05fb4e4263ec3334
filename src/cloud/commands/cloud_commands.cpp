/*
 * Turns page requests into calls on the cloud client. Each handler reads its named arguments from
 * the request, awaits one session, preference or backend-function call, and answers either that
 * call's error or its result as JSON. The handlers share three bundles built once in
 * register_cloud_commands from CloudServices: the token refresher alone, the session services
 * (store, refresher, events), and the browser sign-in services. Every handler but the cancellation
 * is registered through network_command, so none keeps the data location held while it waits.
 */
#include "cloud/commands/cloud_commands.hpp"

#include "cloud/edge_functions/edge_functions.hpp"
#include "cloud/oauth/google_sign_in.hpp"
#include "cloud/preferences/preferences.hpp"
#include "cloud/session/account_requests.hpp"
#include "cloud/session/session.hpp"
#include "dispatch/args.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;
using dispatch::Args;
using dispatch::Outcome;
using dispatch::Reply;
using dispatch::Request;

namespace {

// Arguments are read in order, and the first failed read ends the command with that read's error
// before any network call. The refresher is taken as a shared_ptr by value, so the coroutine frame
// holds its own reference across every suspension.
asio::awaitable<Outcome> get_account_preferences_command(const Request& request, std::shared_ptr<TokenRefresher> tokens) {
  Args args(request);
  auto user_id = args.text("userId");
  if (!user_id) co_return fail(std::move(user_id).error());
  auto preferences = co_await get_account_preferences(*tokens, std::move(*user_id));
  if (!preferences) co_return fail(std::move(preferences).error());
  co_return Reply(std::move(*preferences));
}

asio::awaitable<Outcome> set_account_preferences_command(const Request& request, std::shared_ptr<TokenRefresher> tokens) {
  Args args(request);
  auto user_id = args.text("userId");
  if (!user_id) co_return fail(std::move(user_id).error());
  // Any JSON shape is accepted here and passed on as it is; this handler does not check its
  // contents.
  auto preferences = args.json_value("preferences");
  if (!preferences) co_return fail(std::move(preferences).error());
  auto saved = co_await set_account_preferences(*tokens, std::move(*user_id), std::move(*preferences));
  if (!saved) co_return fail(std::move(saved).error());
  co_return Reply(json::Value(nullptr));
}

asio::awaitable<Outcome> invoke_edge_function_command(const Request& request, std::shared_ptr<TokenRefresher> tokens) {
  Args args(request);
  auto name = args.text("functionName");
  if (!name) co_return fail(std::move(name).error());
  auto method = args.text("method");
  if (!method) co_return fail(std::move(method).error());
  // An absent body is allowed and stays an empty optional, but a failed read still ends the
  // command.
  auto body = args.optional_text("body");
  if (!body) co_return fail(std::move(body).error());
  EdgeFunctionCall call{std::move(*name), std::move(*method), std::move(*body)};
  auto answer = co_await invoke_edge_function(*tokens, std::move(call));
  if (!answer) co_return fail(std::move(answer).error());
  // The backend function's answer body goes back as a JSON string holding the raw text, not as
  // parsed JSON, so the page has to parse it itself.
  co_return Reply(json::Value(std::move(*answer)));
}

asio::awaitable<Outcome> get_access_token_command(const Request&, std::shared_ptr<TokenRefresher> tokens) {
  auto token = co_await tokens->get_valid_access_token();
  if (!token) co_return fail(std::move(token).error());
  // The token is answered as a plain JSON string.
  co_return Reply(json::Value(std::move(*token)));
}

asio::awaitable<Outcome> sign_in_command(const Request& request, session::SessionServices services) {
  Args args(request);
  auto email = args.text("email");
  if (!email) co_return fail(std::move(email).error());
  auto password = args.text("password");
  if (!password) co_return fail(std::move(password).error());
  auto signed_in = co_await session::sign_in(services, std::move(*email), std::move(*password));
  if (!signed_in) co_return fail(std::move(signed_in).error());
  co_return Reply(session::session_json(*signed_in));
}

asio::awaitable<Outcome> sign_up_command(const Request& request, session::SessionServices services) {
  Args args(request);
  auto email = args.text("email");
  if (!email) co_return fail(std::move(email).error());
  auto password = args.text("password");
  if (!password) co_return fail(std::move(password).error());
  auto result = co_await session::sign_up(services, std::move(*email), std::move(*password));
  if (!result) co_return fail(std::move(result).error());
  co_return Reply(session::sign_up_json(*result));
}

// Needs no shared services, and on success answers JSON null with no other detail.
asio::awaitable<Outcome> reset_password_command(const Request& request) {
  Args args(request);
  auto email = args.text("email");
  if (!email) co_return fail(std::move(email).error());
  auto sent = co_await session::reset_password(std::move(*email));
  if (!sent) co_return fail(std::move(sent).error());
  co_return Reply(json::Value(nullptr));
}

asio::awaitable<Outcome> sign_in_with_oauth_command(const Request& request, oauth::OAuthServices services) {
  Args args(request);
  auto provider = args.text("provider");
  if (!provider) co_return fail(std::move(provider).error());
  // An absent expected user id is passed on as an empty optional.
  auto expected = args.optional_text("expectedUserId");
  if (!expected) co_return fail(std::move(expected).error());
  auto signed_in = co_await oauth::sign_in_with_oauth(std::move(services), std::move(*provider), std::move(*expected));
  if (!signed_in) co_return fail(std::move(signed_in).error());
  co_return Reply(session::session_json(*signed_in));
}

asio::awaitable<Outcome> get_auth_status_command(const Request&, session::SessionServices services) {
  // The status comes from restoring the stored session, not from a separate query, and
  // session::status_json shapes the reply.
  auto status = co_await session::restore_session(services);
  if (!status) co_return fail(std::move(status).error());
  co_return Reply(session::status_json(*status));
}

asio::awaitable<Outcome> sign_out_command(const Request&, session::SessionServices services) {
  auto signed_out = co_await session::sign_out(services);
  if (!signed_out) co_return fail(std::move(signed_out).error());
  co_return Reply(json::Value(nullptr));
}

// Every cloud command waits on the network. None holds the data location
// steady while it waits: the few local steps that need it (the session
// hand-over, the sign-out clean-up) take the gate themselves, so a data move
// is never held up by a slow server or a browser sign-in.
dispatch::Command network_command(std::string name, dispatch::TaskHandler handler) {
  return dispatch::task_command(std::move(name), std::move(handler), dispatch::DataFolders::NotHeld);
}

}  // namespace

CloudServices make_cloud_services(std::shared_ptr<platform::CredentialStore> credentials,
                                  std::shared_ptr<events::Channel> events, std::shared_ptr<platform::Opener> browser) {
  // The session store wraps the credential store, and the token refresher shares that store and
  // the event channel. A new PendingSignIn is made on each call, so only commands registered with
  // this same set can cancel its sign-in.
  auto sessions = std::make_shared<auth::SessionStore>(std::move(credentials));
  auto tokens = std::make_shared<TokenRefresher>(sessions, events);
  return {sessions, tokens, std::make_shared<oauth::PendingSignIn>(), std::move(browser), std::move(events)};
}

void register_cloud_commands(dispatch::CommandTable& table, const CloudServices& services) {
  // Every lambda captures copies of the shared pointers, so the shared state lives as long as the
  // table's entries do, whatever happens to `services`.
  auto tokens = services.tokens;
  table.add(network_command("get_account_preferences", [tokens](const Request& r) {
    return get_account_preferences_command(r, tokens);
  }));
  table.add(network_command("set_account_preferences", [tokens](const Request& r) {
    return set_account_preferences_command(r, tokens);
  }));
  table.add(network_command("invoke_edge_function", [tokens](const Request& r) {
    return invoke_edge_function_command(r, tokens);
  }));
  table.add(network_command("get_access_token", [tokens](const Request& r) {
    return get_access_token_command(r, tokens);
  }));
  // One bundle is built here and copied into each session command, so all of them work on the same
  // store, refresher and channel.
  const session::SessionServices sessions{services.sessions, services.tokens, services.events};
  table.add(network_command("sign_in", [sessions](const Request& r) { return sign_in_command(r, sessions); }));
  table.add(network_command("sign_up", [sessions](const Request& r) { return sign_up_command(r, sessions); }));
  table.add(network_command("reset_password", [](const Request& r) { return reset_password_command(r); }));
  table.add(network_command("get_auth_status", [sessions](const Request& r) {
    return get_auth_status_command(r, sessions);
  }));
  table.add(network_command("sign_out", [sessions](const Request& r) { return sign_out_command(r, sessions); }));
  // The OAuth bundle reuses the session bundle and adds the pending sign-in and the browser
  // opener, which may be null because make_cloud_services defaults it.
  const oauth::OAuthServices oauth{sessions, services.pending_sign_in, services.browser};
  table.add(network_command("sign_in_with_oauth", [oauth](const Request& r) {
    return sign_in_with_oauth_command(r, oauth);
  }));
  auto pending = services.pending_sign_in;
  // Registered as a UI-thread command that returns at once instead of a network task. It shares
  // the PendingSignIn held by sign_in_with_oauth, so it reaches a sign-in that is still waiting.
  table.add(dispatch::ui_thread_command("cancel_oauth_sign_in", [pending](const Request&) -> Outcome {
    pending->cancel();
    return Reply(json::Value(nullptr));
  }));
}

}  // namespace plixta::cloud
