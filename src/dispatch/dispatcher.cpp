#include "dispatch/dispatcher.hpp"

#include <fmt/format.h>

#include <exception>

#include "logging/log.hpp"
#include "runtime/runtime.hpp"

namespace plixta::dispatch {
namespace {

// Runs the handler and answers exactly once. A handler that throws is
// answered with an error text too: a call left without any answer would
// leave the page waiting for ever.
void run_and_answer(const Handler& handler, const Request& request, const Responder& responder) {
  Outcome outcome = [&]() -> Outcome {
    try {
      return handler(request);
    } catch (const std::exception& e) {
      log::error("dispatch", "Command {} failed: {}", request.name, e.what());
      return fail(fmt::format("Command {} failed: {}", request.name, e.what()));
    } catch (...) {
      log::error("dispatch", "Command {} failed: unknown exception", request.name);
      return fail(fmt::format("Command {} failed: unknown exception", request.name));
    }
  }();
  responder(std::move(outcome));
}

void route(const Command& command, Request request, Responder responder) {
  if (command.runs == Runs::UiThread) {
    run_and_answer(command.handler, request, responder);
    return;
  }
  // The request moves whole into the task; the handler is copied so the task
  // does not depend on the table outliving it.
  runtime::spawn([handler = command.handler, request = std::move(request), responder = std::move(responder)] {
    run_and_answer(handler, request, responder);
  });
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
    responder(fail(fmt::format("Command {} not found", request.name)));
    return;
  }
  route(*command, std::move(request), std::move(responder));
}

}  // namespace plixta::dispatch
