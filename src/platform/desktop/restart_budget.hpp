#pragma once
// How often a dead page may be brought back: a page whose web process dies
// again and again right after each reload would otherwise spin forever.
#include <chrono>
#include <cstddef>
#include <deque>

namespace plixta::platform::desktop {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // At most `deaths - 1` restarts for `deaths` ends within `window`.
  RestartBudget(std::size_t deaths, Clock::duration window) : limit_(deaths), window_(window) {}

  // Records an end at `now`; answers whether the page may be loaded again.
  bool allows_restart(Clock::time_point now) {
    while (!ends_.empty() && now - ends_.front() >= window_) ends_.pop_front();
    ends_.push_back(now);
    return ends_.size() < limit_;
  }

 private:
  std::size_t limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> ends_;
};

}  // namespace plixta::platform::desktop
