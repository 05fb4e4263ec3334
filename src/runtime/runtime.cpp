#include "runtime/runtime.hpp"

#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <exception>
#include <thread>

#include "logging/log.hpp"
#include "runtime/asio.hpp"

namespace plixta::runtime {
namespace {

unsigned logical_processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// Both pools are made on first use and live until the process exits; they
// are never destroyed, so a task still running at exit is not joined.
asio::thread_pool& task_pool() {
  static auto* pool = new asio::thread_pool(logical_processors());
  return *pool;
}

asio::thread_pool& blocking_pool() {
  static auto* pool = new asio::thread_pool(std::max(4u, logical_processors()));
  return *pool;
}

// A fault inside one task ends that task only.
void run_guarded(const std::function<void()>& work, const char* pool) {
  try {
    work();
  } catch (const std::exception& e) {
    log::error("runtime", "A {} task failed: {}", pool, e.what());
  } catch (...) {
    log::error("runtime", "A {} task failed with an unknown exception", pool);
  }
}

}  // namespace

void spawn(std::function<void()> task) {
  asio::post(task_pool(), [task = std::move(task)] { run_guarded(task, "runtime"); });
}

void spawn_blocking(std::function<void()> work) {
  asio::post(blocking_pool(), [work = std::move(work)] { run_guarded(work, "blocking"); });
}

unsigned worker_count() { return logical_processors(); }

asio::any_io_executor io_executor() { return task_pool().get_executor(); }

asio::any_io_executor blocking_executor() { return blocking_pool().get_executor(); }

std::function<void(std::exception_ptr)> log_failure(std::string target) {
  return [target = std::move(target)](std::exception_ptr failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      log::error(target, "A task failed: {}", e.what());
    } catch (...) {
      log::error(target, "A task failed with an unknown exception");
    }
  };
}

}  // namespace plixta::runtime
