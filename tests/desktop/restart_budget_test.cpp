// How many ends of the page's web process the window answers with a reload.
#include "platform/desktop/restart_budget.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace plixta::platform::desktop {
namespace {

using std::chrono::seconds;

// Each end is an offset in seconds from the case's first one, and the expected answer of
// allows_restart for that end sits at the same position in restarts.
struct Case {
  const char* what;
  std::vector<int> ends_at;  // seconds since the first
  std::vector<bool> restarts;
};

TEST(RestartBudget, AllowsRestartsUntilTooManyEndsFallInTheWindow) {
  const std::vector<Case> cases = {
      {"a single end", {0}, {true}},
      {"three ends in quick succession", {0, 1, 2}, {true, true, false}},
      {"the third end just inside the window", {0, 30, 59}, {true, true, false}},
      {"the first end has left the window by the third", {0, 30, 60}, {true, true, true}},
      {"ends spread out never stop the reloads", {0, 40, 80, 120, 160}, {true, true, true, true, true}},
      {"after a refusal, older ends still count until they leave", {0, 1, 2, 3, 61, 62}, {true, true, false, false, false, false}},
      {"once the burst is over, reloads come back", {0, 1, 2, 200}, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    // A fresh budget of three ends in 60 seconds for each case. At 0, 30 and 59 the third end is
    // refused, but at 0, 30 and 60 the end at 0 no longer counts. Refused ends count too: with 0,
    // 1, 2, 3 and 61, the end at 61 still sees 1, 2 and 3.
    RestartBudget budget(3, seconds(60));
    const auto start = RestartBudget::Clock::time_point{} + seconds(1000);
    std::vector<bool> got;
    for (int at : c.ends_at) got.push_back(budget.allows_restart(start + seconds(at)));
    EXPECT_EQ(got, c.restarts) << c.what;
  }
}

}  // namespace
}  // namespace plixta::platform::desktop
