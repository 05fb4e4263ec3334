/*
 * Keeps one replaceable sink behind a mutex and forwards each emitted event to whatever sink is
 * installed at that moment.
 */
#include "events/events.hpp"

#include <utility>

namespace plixta::events {

void Channel::connect(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard lock(mutex_);
  sink_ = std::move(next);
}

void Channel::emit(std::string_view name, const json::Value& payload) const {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  // The sink runs outside the lock, so a slow sink never makes connect wait.
  if (sink) (*sink)(name, payload);
}

}  // namespace plixta::events
