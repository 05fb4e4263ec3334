#pragma once
// Internal to the logging module: the process-wide spdlog logger behind the facade.
#include <spdlog/logger.h>

#include <memory>

namespace plixta::log::detail {

// Installs `logger` unless one is installed already; answers whether it did.
bool install(std::shared_ptr<spdlog::logger> logger);

}  // namespace plixta::log::detail
