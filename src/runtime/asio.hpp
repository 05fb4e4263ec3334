#pragma once
// The runtime's Asio side, for the .cpp files that need timers or coroutines.
// Heavy: never include this from a widely included header.
//
//   asio::co_spawn(runtime::io_executor(), step(), runtime::log_failure("images"));
//   co_await runtime::blocking([&] { return read_file(path); });
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace plixta::runtime {

namespace asio = boost::asio;

// The task pool's executor: timers, coroutines and posted work.
asio::any_io_executor io_executor();
// The blocking pool's executor: file, image and credential-store work.
asio::any_io_executor blocking_executor();

// Completion token for `co_spawn` that logs an escaped exception under
// `target` instead of ending the process.
std::function<void(std::exception_ptr)> log_failure(std::string target);

// Runs `work` on the blocking pool and resumes the caller with its result;
// an exception thrown by `work` is rethrown in the caller. Deliberately not a
// coroutine itself: `co_spawn` keeps the work alive in its own frame.
template <class Work>
auto blocking(Work work) -> asio::awaitable<std::invoke_result_t<Work&>> {
  using Output = std::invoke_result_t<Work&>;
  return asio::co_spawn(
      blocking_executor(), [w = std::move(work)]() mutable -> asio::awaitable<Output> { co_return w(); },
      asio::use_awaitable);
}

// Adapts a call that answers once through a callback: `start` receives the
// callback, and the caller resumes on its own executor with the answer.
//   auto chosen = co_await runtime::answer_of<Choice>([&](auto answer) { dialogs.save(options, answer); });
// The callback may be called from any thread and must be called exactly once.
template <class Answer, class Start>
asio::awaitable<Answer> answer_of(Start start) {
  return asio::async_initiate<const asio::use_awaitable_t<>, void(Answer)>(
      [start = std::move(start)](auto handler) mutable {
        using Handler = decltype(handler);
        // std::function wants a copyable callback; the handler itself is move-only.
        auto shared = std::make_shared<Handler>(std::move(handler));
        start(std::function<void(Answer)>([shared](Answer answer) {
          auto executor = asio::get_associated_executor(*shared, io_executor());
          asio::post(executor, [h = std::move(*shared), a = std::move(answer)]() mutable { std::move(h)(std::move(a)); });
        }));
      },
      asio::use_awaitable);
}

// A counting semaphore for coroutines. Waiters are served first come, first
// served: a released permit goes straight to the oldest waiter. A waiter
// resumes on its own executor, never inside `release`. Thread-safe. Waiting
// cannot be cancelled.
class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(std::size_t permits) : permits_(permits) {}
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  template <class Token = asio::use_awaitable_t<>>
  auto async_acquire(Token&& token = {}) {
    return asio::async_initiate<Token, void()>(
        [this](auto handler) {
          std::unique_lock lock(mutex_);
          if (permits_ > 0 && waiters_.empty()) {
            --permits_;
            lock.unlock();
            resume(std::move(handler));
            return;
          }
          waiters_.emplace_back([h = std::move(handler)]() mutable { resume(std::move(h)); });
        },
        token);
  }
  bool try_acquire();
  void release();
  std::size_t available() const;

 private:
  template <class Handler>
  static void resume(Handler handler) {
    auto executor = asio::get_associated_executor(handler, io_executor());
    asio::post(executor, std::move(handler));
  }

  mutable std::mutex mutex_;
  std::size_t permits_;
  std::deque<std::move_only_function<void()>> waiters_;
};

// A fair (FIFO) mutex for coroutines that must keep a section exclusive
// across `co_await`s.
//   auto guard = co_await board_mutex.lock();
class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      if (mutex_) std::exchange(mutex_, nullptr)->unlock();
    }
    bool owns_lock() const { return mutex_ != nullptr; }

   private:
    AsyncMutex* mutex_ = nullptr;
  };

  asio::awaitable<Guard> lock() {
    co_await permit_.async_acquire(asio::use_awaitable);
    co_return Guard(this);
  }
  // An empty guard when the mutex is held.
  Guard try_lock() { return permit_.try_acquire() ? Guard(this) : Guard(); }

 private:
  void unlock() { permit_.release(); }
  AsyncSemaphore permit_{1};
};

}  // namespace plixta::runtime
