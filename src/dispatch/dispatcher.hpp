#pragma once
// Routes one request to its handler: the six UI-thread commands are answered
// before `dispatch` returns, every other command runs as a task on the shared
// runtime. Every handled request gets exactly one answer, also when its
// handler throws ("Command {} failed: {}").
#include "dispatch/command.hpp"

namespace plixta::dispatch {

class Dispatcher {
 public:
  explicit Dispatcher(const CommandTable& table) : table_(table) {}

  // False when the name is not in the table; the caller then answers
  // "Command {} not found".
  bool dispatch(Request request, Responder responder) const;

  // The whole road including the not-found answer.
  void dispatch_or_reject(Request request, Responder responder) const;

 private:
  const CommandTable& table_;
};

}  // namespace plixta::dispatch
