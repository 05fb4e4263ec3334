#include "dispatch/dispatcher.hpp"

#include <fmt/format.h>

#include <exception>

#include "logging/log.hpp"
#include "runtime/asio.hpp"
#include "runtime/data_location_gate.hpp"
#include "textutil/text.hpp"

namespace plixta::dispatch {
namespace {

namespace asio = boost::asio;

Outcome failed(const Request& request, std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    log::error("dispatch", "Command {} failed: {}", text::cut_for_message(request.name), e.what());
    return fail(fmt::format("Command {} failed: {}", text::cut_for_message(request.name), e.what()));
  } catch (...) {
    log::error("dispatch", "Command {} failed: unknown exception", text::cut_for_message(request.name));
    return fail(fmt::format("Command {} failed: unknown exception", text::cut_for_message(request.name)));
  }
}

// A handler that throws is answered with an error text too: a call left
// without any answer would leave the page waiting for ever.
void answer_now(const SyncHandler& handler, const Request& request, const Responder& responder) {
  Outcome outcome = [&]() -> Outcome {
    try {
      return handler(request);
    } catch (...) {
      return failed(request, std::current_exception());
    }
  }();
  responder(std::move(outcome));
}

// The task's frame owns the handler, the request and the responder until the
// answer has been given, so the handler may keep references to the request
// across its awaits.
asio::awaitable<void> answer_task(TaskHandler handler, DataFolders data_folders, Request request,
                                  Responder responder) {
  std::exception_ptr thrown;
  Outcome outcome = fail("");
  try {
    runtime::SharedGate::Hold hold;
    if (data_folders == DataFolders::Held) hold = co_await runtime::data_location_gate().hold_shared();
    outcome = co_await handler(request);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (thrown) outcome = failed(request, thrown);
  responder(std::move(outcome));
}

void route(const Command& command, Request request, Responder responder) {
  if (const auto* now = std::get_if<SyncHandler>(&command.handler)) {
    answer_now(*now, request, responder);
    return;
  }
  // The handler is copied so the task does not depend on the table outliving it.
  asio::co_spawn(runtime::io_executor(),
                 answer_task(std::get<TaskHandler>(command.handler), command.data_folders, std::move(request),
                             std::move(responder)),
                 runtime::log_failure("dispatch"));
}

}  // namespace

bool Dispatcher::dispatch(Request request, Responder responder) const {
  const Command* command = table_.find(request.name);
  if (!command) return false;
  route(*command, std::move(request), std::move(responder));
  return true;
}

void Dispatcher::dispatch_or_reject(Request request, Responder responder) const {
  const Command* command = table_.find(request.name);
  if (!command) {
    responder(fail(fmt::format("Command {} not found", text::cut_for_message(request.name))));
    return;
  }
  route(*command, std::move(request), std::move(responder));
}

}  // namespace plixta::dispatch

namespace plixta::dispatch {

Command blocking_command(std::string name, SyncHandler body) {
  return task_command(std::move(name), [body = std::move(body)](const Request& request) -> asio::awaitable<Outcome> {
    co_return co_await runtime::blocking([&] { return body(request); });
  });
}

}  // namespace plixta::dispatch
