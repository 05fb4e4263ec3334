#pragma once
// Events pushed from the core to the page ("image-optimized", "sync-progress", …).
// The application makes one channel and hands it to the modules that emit
// (through their registration) and to the transport that carries events to
// the page, which connects its sink once it can deliver. Tests make their own
// channel with a recording sink.
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "json/value.hpp"

namespace plixta::events {

using Sink = std::function<void(std::string_view name, const json::Value& payload)>;

class Channel {
 public:
  // Installs the sink (replacing any earlier one; an empty sink disconnects). Thread-safe.
  void connect(Sink sink);
  // Sends an event to the page; dropped while no sink is connected. Thread-safe.
  void emit(std::string_view name, const json::Value& payload) const;

 private:
  // The sink is swapped whole, so an emit that already holds the old sink
  // finishes with it while a new one is installed.
  mutable std::mutex mutex_;
  std::shared_ptr<const Sink> sink_;
};

// Sends through `channel` when there is one (modules registered without a
// channel emit nothing).
inline void emit(const std::shared_ptr<Channel>& channel, std::string_view name, const json::Value& payload) {
  if (channel) channel->emit(name, payload);
}

}  // namespace plixta::events
