/*
 * Keeps AsyncSemaphore's permit count under one mutex. try_acquire refuses while anyone waits, so
 * waiters keep their order. release hands the permit straight to the oldest waiter and runs it
 * after unlocking.
 */
#include "runtime/asio.hpp"

namespace plixta::runtime {

bool AsyncSemaphore::try_acquire() {
  std::lock_guard lock(mutex_);
  if (permits_ == 0 || !waiters_.empty()) return false;
  --permits_;
  return true;
}

void AsyncSemaphore::release() {
  std::unique_lock lock(mutex_);
  if (waiters_.empty()) {
    ++permits_;
    return;
  }
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  lock.unlock();
  next();
}

std::size_t AsyncSemaphore::available() const {
  std::lock_guard lock(mutex_);
  return permits_;
}

}  // namespace plixta::runtime
