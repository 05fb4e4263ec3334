#pragma once
// The one browser sign-in that may wait for its provider's redirect, and the
// handle that cancels it. Starting a second sign-in cancels the first; a
// sign-in that stops waiting leaves a newer sign-in's handle alone.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace plixta::cloud::oauth {

// A one-value cell a waiting sign-in watches: false until cancelled.
class CancelCell {
 public:
  void set();
  bool is_set() const;
  // Called once when the cell is set (at once when it already is).
  void on_set(std::function<void()> wake);

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  std::function<void()> wake_;
};

struct Waiting {
  std::uint64_t number = 0;
  std::shared_ptr<CancelCell> cell;
};

class PendingSignIn {
 public:
  // Takes the next number and the slot; an earlier sign-in in it is cancelled.
  Waiting begin_wait();
  // Empties the slot only while it still holds this sign-in's handle.
  void end_wait(std::uint64_t number);
  // The command: cancels the pending sign-in, if any. Never fails.
  void cancel();

 private:
  std::mutex mutex_;
  std::uint64_t number_ = 0;
  std::shared_ptr<CancelCell> handle_;
  std::atomic<std::uint64_t> counter_{0};
};

}  // namespace plixta::cloud::oauth
