#pragma once
// Events pushed from the core to the page ("image-optimized", "sync-progress", …).
// The platform layer installs the sink; tests install a recording one.
#include <functional>
#include <string_view>

#include "json/value.hpp"

namespace plixta::events {

using Sink = std::function<void(std::string_view name, const json::Value& payload)>;

// Installs the process-wide sink (replacing any earlier one). Thread-safe.
void set_sink(Sink sink);
// Sends an event to the page; dropped when no sink is installed. Thread-safe.
void emit(std::string_view name, const json::Value& payload);

}  // namespace plixta::events
