/*
 * Keeps the one cancellable browser sign-in. begin_wait gives each sign-in a numbered CancelCell
 * and sets the cell it replaces; end_wait clears the slot only for the matching number. A
 * CancelCell holds a one-way flag and at most one wake callback.
 */
#include "cloud/oauth/pending_sign_in.hpp"

#include <utility>

#include "logging/log.hpp"

namespace plixta::cloud::oauth {

void CancelCell::set() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (set_) return;
    set_ = true;
    // The callback is moved out under the lock and run after it is released, so it runs at most
    // once and may take locks or post work.
    wake = std::move(wake_);
  }
  if (wake) wake();
}

bool CancelCell::is_set() const {
  std::lock_guard lock(mutex_);
  return set_;
}

void CancelCell::on_set(std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    if (!set_) {
      wake_ = std::move(wake);
      return;
    }
  }
  // Already set: the callback runs at once, outside the lock, and is not stored.
  wake();
}

Waiting PendingSignIn::begin_wait() {
  Waiting waiting{counter_.fetch_add(1), std::make_shared<CancelCell>()};
  std::shared_ptr<CancelCell> earlier;
  {
    std::lock_guard lock(mutex_);
    earlier = std::exchange(handle_, waiting.cell);
    number_ = waiting.number;
    if (earlier) earlier->set();
  }
  return waiting;
}

void PendingSignIn::end_wait(std::uint64_t number) {
  std::lock_guard lock(mutex_);
  if (handle_ && number_ == number) handle_.reset();
}

void PendingSignIn::cancel() {
  std::shared_ptr<CancelCell> handle;
  {
    std::lock_guard lock(mutex_);
    handle = std::move(handle_);
    handle_.reset();
    if (handle) handle->set();
  }
  if (handle) log::info("cloud::oauth", "OAuth sign-in cancelled by user");
}

}  // namespace plixta::cloud::oauth
