#include "events/events.hpp"

#include <memory>
#include <mutex>
#include <utility>

namespace plixta::events {
namespace {

// The sink is swapped whole, so an emit that already holds the old sink
// finishes with it while a new one is installed.
struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const Sink> sink;
};

SinkSlot& slot() {
  static auto* s = new SinkSlot;
  return *s;
}

}  // namespace

void set_sink(Sink sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  s.sink = std::move(next);
}

void emit(std::string_view name, const json::Value& payload) {
  std::shared_ptr<const Sink> sink;
  {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  if (sink) (*sink)(name, payload);
}

}  // namespace plixta::events
