#include "runtime/data_location_gate.hpp"

#include <vector>

namespace plixta::runtime {

void SharedGate::when_shared(std::function<void(Hold)> then) {
  asio::co_spawn(
      io_executor(),
      [this, then = std::move(then)]() mutable -> asio::awaitable<void> {
        Hold hold = co_await hold_shared();
        then(std::move(hold));
      },
      log_failure("runtime"));
}

std::size_t SharedGate::shared_holders() const {
  std::lock_guard lock(mutex_);
  return shared_;
}

std::size_t SharedGate::waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void SharedGate::leave(bool alone) {
  std::vector<std::move_only_function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    if (alone) alone_held_ = false;
    else --shared_;
    // Admit from the front in arrival order: one waiter for the gate alone,
    // or every shared waiter up to the next one that wants it alone.
    while (!waiters_.empty() && can_enter(waiters_.front().alone)) {
      Waiter next = std::move(waiters_.front());
      waiters_.pop_front();
      admit(next.alone);
      ready.push_back(std::move(next.resume));
      if (next.alone) break;
    }
  }
  for (auto& resume : ready) resume();
}

SharedGate& data_location_gate() {
  static auto* gate = new SharedGate;
  return *gate;
}

}  // namespace plixta::runtime
