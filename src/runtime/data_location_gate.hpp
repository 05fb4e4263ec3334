#pragma once
// The process-wide gate between the operations that use the data folders and
// a change of the data location. Every command task that may read or write a
// data folder holds it shared for its whole run (the dispatcher takes it),
// except the commands that wait long on something else (the network, a
// browser): they take it themselves around the short steps that need it, so
// a move never waits for their wait. A data move or a recovery holds it alone
// from before it measures the data until the new location is recorded. So a save that arrives during a move
// waits, then resolves its folder afresh and lands in the new location, and
// the move never copies a tree that is still being written.
//
// Waiters are served in arrival order, and one waiting for the gate alone
// holds back every later shared waiter, so a steady stream of saves cannot
// keep a move waiting for ever. Waiting holds no thread.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "runtime/asio.hpp"

namespace plixta::runtime {

class SharedGate {
 public:
  class Hold {
   public:
    Hold() = default;
    Hold(SharedGate* gate, bool alone) : gate_(gate), alone_(alone) {}
    Hold(Hold&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)), alone_(other.alone_) {}
    Hold& operator=(Hold&& other) noexcept {
      if (this != &other) {
        release();
        gate_ = std::exchange(other.gate_, nullptr);
        alone_ = other.alone_;
      }
      return *this;
    }
    ~Hold() { release(); }
    void release() {
      if (gate_) std::exchange(gate_, nullptr)->leave(alone_);
    }
    bool holds() const { return gate_ != nullptr; }

   private:
    SharedGate* gate_ = nullptr;
    bool alone_ = false;
  };

  SharedGate() = default;
  SharedGate(const SharedGate&) = delete;
  SharedGate& operator=(const SharedGate&) = delete;

  asio::awaitable<Hold> hold_shared() { co_return co_await enter(false); }
  asio::awaitable<Hold> hold_alone() { co_return co_await enter(true); }
  // For callback-style work: `then` runs on the task pool with the hold.
  void when_shared(std::function<void(Hold)> then);

  // The number of shared holders and of waiters now (for tests).
  std::size_t shared_holders() const;
  std::size_t waiting() const;

 private:
  struct Waiter {
    bool alone;
    std::move_only_function<void()> resume;
  };

  asio::awaitable<Hold> enter(bool alone) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [this, alone](auto handler) {
          auto resume = [h = std::move(handler)]() mutable {
            auto executor = asio::get_associated_executor(h, io_executor());
            asio::post(executor, std::move(h));
          };
          std::unique_lock lock(mutex_);
          if (waiters_.empty() && can_enter(alone)) {
            admit(alone);
            lock.unlock();
            resume();
            return;
          }
          waiters_.push_back(Waiter{alone, std::move(resume)});
        },
        asio::use_awaitable);
    co_return Hold(this, alone);
  }
  bool can_enter(bool alone) const { return alone ? (!alone_held_ && shared_ == 0) : !alone_held_; }
  void admit(bool alone) {
    if (alone) alone_held_ = true;
    else ++shared_;
  }
  void leave(bool alone);

  mutable std::mutex mutex_;
  std::size_t shared_ = 0;
  bool alone_held_ = false;
  std::deque<Waiter> waiters_;
};

SharedGate& data_location_gate();

}  // namespace plixta::runtime
