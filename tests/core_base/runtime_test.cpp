/*
 * Exercises the shared task runtime. spawn and spawn_blocking run work off the calling thread and
 * keep going after a task throws. blocking hands work to another thread and resumes the awaiting
 * coroutine with its result or exception. AsyncMutex serves waiters first come, first served,
 * AsyncSemaphore caps concurrent holders, and the named-lock lookups return one object per name.
 * Pool tests count finishers in an atomic, let the last one fulfil a promise, and wait on it
 * through expect_ready.
 */
#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "runtime/asio.hpp"
#include "runtime/named_locks.hpp"
#include "runtime/runtime.hpp"
#include "util/result.hpp"

namespace plixta::runtime {
namespace {

using namespace std::chrono_literals;

// Generous guard so a broken build fails instead of hanging; not a speed check.
template <class T>
void expect_ready(std::future<T>& f) {
  ASSERT_EQ(f.wait_for(60s), std::future_status::ready);
}

TEST(Runtime, TasksRunOnWorkersAndAFaultEndsOnlyItsTask) {
  // hardware_concurrency may report 0, hence the floor of one worker.
  EXPECT_EQ(worker_count(), std::max(1u, std::thread::hardware_concurrency()));
  // Both faulting tasks go first; the later tasks still completing shows the pool kept running.
  spawn([] { throw std::runtime_error("task fault"); });
  spawn_blocking([] { throw 7; });
  std::promise<std::thread::id> task, blocking;
  spawn([&] { task.set_value(std::this_thread::get_id()); });
  spawn_blocking([&] { blocking.set_value(std::this_thread::get_id()); });
  auto t = task.get_future();
  auto b = blocking.get_future();
  expect_ready(t);
  expect_ready(b);
  // Neither call ran its work inline on the test thread.
  EXPECT_NE(t.get(), std::this_thread::get_id());
  EXPECT_NE(b.get(), std::this_thread::get_id());
}

TEST(Runtime, RunBlockingResumesWithTheResultOfItsOwnCopyOfTheWork) {
  constexpr int kCalls = 64;
  std::atomic<int> right{0};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  for (int i = 0; i < kCalls; ++i) {
    asio::co_spawn(
        io_executor(),
        [&, i]() -> asio::awaitable<void> {
          // The work owns its captures; the caller's copy is gone before it runs.
          auto work = [name = std::string(100, 'a' + i % 26), i]() -> plixta::Result<std::string> { return name + std::to_string(i); };
          plixta::Result<std::string> got = co_await blocking(std::move(work));
          // Only a value equal to the hundred copies of the letter followed by the index counts as
          // right.
          if (got && *got == std::string(100, 'a' + i % 26) + std::to_string(i)) ++right;
          // fetch_add returns the old count, so only the last of the 64 coroutines sees 64 and
          // sets the promise, exactly once.
          if (finished.fetch_add(1) + 1 == kCalls) all_done.set_value();
        },
        log_failure("runtime"));
  }
  auto f = all_done.get_future();
  expect_ready(f);
  EXPECT_EQ(right.load(), kCalls);

  // Work without a result, and work that throws: the caller sees the exception.
  std::promise<std::string> seen;
  asio::co_spawn(
      io_executor(),
      [&]() -> asio::awaitable<void> {
        std::string trail;
        co_await blocking([&trail] { trail += "ran;"; });
        try {
          // The exception thrown on the blocking side is rethrown at this co_await.
          co_await blocking([]() -> int { throw std::runtime_error("disk gone"); });
        } catch (const std::runtime_error& e) {
          trail += e.what();
        }
        seen.set_value(trail);
      },
      log_failure("runtime"));
  auto g = seen.get_future();
  expect_ready(g);
  EXPECT_EQ(g.get(), "ran;disk gone");
}

TEST(AsyncMutex, WaitersAreServedInArrivalOrderAndNobodyBargesIn) {
  // A private context that runs only when poll or run is called, so the test decides when waiters
  // advance.
  asio::io_context context;
  AsyncMutex mutex;
  auto held = mutex.try_lock();
  ASSERT_TRUE(held.owns_lock());
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    asio::co_spawn(
        context,
        [&, i]() -> asio::awaitable<void> {
          auto guard = co_await mutex.lock();
          order.push_back(i);
        },
        asio::detached);
  }
  context.poll();  // every waiter has queued
  EXPECT_TRUE(order.empty());
  // Releasing hands the lock straight to the first queued waiter instead of leaving it free.
  held.unlock();
  // Waiters are queued, so a newcomer does not jump the queue.
  EXPECT_FALSE(mutex.try_lock().owns_lock());
  context.run();
  // Arrival order 0 to 4 holds even though all five queued before any could run.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  // Every guard was released when its coroutine finished.
  EXPECT_TRUE(mutex.try_lock().owns_lock());
}

TEST(AsyncMutex, KeepsASectionExclusiveAcrossAwaitsOnThePool) {
  AsyncMutex mutex;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  constexpr int kTasks = 32;
  for (int i = 0; i < kTasks; ++i) {
    asio::co_spawn(
        io_executor(),
        [&]() -> asio::awaitable<void> {
          auto guard = co_await mutex.lock();
          // fetch_add returns the count before entry; any nonzero value means another task was
          // inside.
          if (inside.fetch_add(1) != 0) ++overlaps;
          // The timer suspends inside the section, which gives other pool threads the chance to
          // enter if the mutex let them.
          asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
          co_await timer.async_wait(asio::use_awaitable);
          inside.fetch_sub(1);
          // Released before the finish is counted, so the last task sets the promise with the lock
          // already free.
          guard.unlock();
          if (finished.fetch_add(1) + 1 == kTasks) all_done.set_value();
        },
        log_failure("runtime"));
  }
  auto f = all_done.get_future();
  expect_ready(f);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(AsyncSemaphore, NeverLetsMoreThanItsPermitsIn) {
  AsyncSemaphore permits(3);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> finished{0};
  std::promise<void> all_done;
  constexpr int kTasks = 24;
  for (int i = 0; i < kTasks; ++i) {
    asio::co_spawn(
        io_executor(),
        [&]() -> asio::awaitable<void> {
          co_await permits.async_acquire();
          const int now = inside.fetch_add(1) + 1;
          // Raises most to now: compare_exchange_weak reloads seen on failure, and the loop stops
          // once most is at least now.
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
          co_await timer.async_wait(asio::use_awaitable);
          inside.fetch_sub(1);
          permits.release();
          if (finished.fetch_add(1) + 1 == kTasks) all_done.set_value();
        },
        log_failure("runtime"));
  }
  auto f = all_done.get_future();
  expect_ready(f);
  // No more than three holders were ever counted at once; at least one shows the counting ran.
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 1);
  // Every acquire was matched by a release, so all three permits are back.
  EXPECT_EQ(permits.available(), 3u);
}

TEST(NamedLocks, OneLockPerNameForTheProcess) {
  // A string literal and a std::string with the same name give the same object.
  EXPECT_EQ(&board_lock("b1"), &board_lock(std::string("b1")));
  EXPECT_NE(&board_lock("b1"), &board_lock("b2"));
  // Each RecordFile value has a lock of its own.
  EXPECT_EQ(&record_file_lock(RecordFile::BoardIndex), &record_file_lock(RecordFile::BoardIndex));
  EXPECT_NE(&record_file_lock(RecordFile::BoardIndex), &record_file_lock(RecordFile::SyncState));
  EXPECT_NE(&record_file_lock(RecordFile::SyncState), &record_file_lock(RecordFile::OfflineQueue));
}

}  // namespace
}  // namespace plixta::runtime
