#pragma once
// The shared asynchronous runtime: one worker per logical processor for
// command tasks, and a separate pool for blocking work (files, images,
// credential store). Created on first use, lives until the process exits.
// Asio itself stays out of this header; see runtime/asio.hpp for timers
// and coroutines.
#include <functional>

namespace plixta::runtime {

// Runs `task` on a worker of the task pool.
void spawn(std::function<void()> task);
// Runs `work` on the blocking pool.
void spawn_blocking(std::function<void()> work);
// Number of workers of the task pool (the logical processors).
unsigned worker_count();

}  // namespace plixta::runtime
