// Moves the data location of the data root DATA_HOME (as XDG_DATA_HOME) into
// the empty folder TARGET the way the Storage tab does, and prints one JSON
// line: wall seconds, the number of progress events, the longest gap between
// two events, peak and starting resident memory.
// Usage: data_move_once DATA_HOME TARGET
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "data_location/data_move.hpp"
#include "events/events.hpp"
#include "runtime/asio.hpp"

namespace {

// Reads the current resident size from a line such as "VmRSS:   1234 kB". strtol skips the spaces
// and stops before "kB". Returns 0 if the line is missing.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATA_HOME TARGET\n", argv[0]);
    return 2;
  }
  ::setenv("XDG_DATA_HOME", argv[1], 1);
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::vector<Clock::time_point> stamps;
  std::vector<std::string> phases;
  std::size_t copying = 0;
  auto channel = std::make_shared<plixta::events::Channel>();
  // The lock keeps stamps and phases in step if events arrive from another thread. An event
  // without a string phase is recorded as "?".
  channel->connect([&](std::string_view name, const plixta::json::Value& payload) {
    if (name != "data-move-progress") return;
    std::lock_guard lock(mutex);
    stamps.push_back(Clock::now());
    const auto* phase = payload.find("phase");
    phases.push_back(phase && phase->if_string() ? *phase->if_string() : "?");
    if (phase && phase->if_string() && *phase->if_string() == "copying") ++copying;
  });
  const long rss_before = resident_kib();
  const auto start = Clock::now();
  auto moved = boost::asio::co_spawn(plixta::runtime::io_executor(),
                                     plixta::data_location::change_data_location(argv[2], true, channel), boost::asio::use_future)
                   .get();
  const auto end = Clock::now();
  // Disconnects the callback, so the captured locals are no longer written while the loop below
  // reads them.
  channel->connect(nullptr);
  if (!moved) {
    std::fprintf(stderr, "move failed: %s\n", moved.error().c_str());
    return 1;
  }
  double longest_gap = 0;
  std::string gap_between;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    const double gap = std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count();
    // With "<=", the first of two equal gaps is kept. With fewer than two events, the result stays
    // 0 with an empty label.
    if (gap <= longest_gap) continue;
    longest_gap = gap;
    gap_between = phases[i - 1] + " -> " + phases[i];
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s\n", fmt::format(R"({{"seconds":{:.3f},"events":{},"copying_events":{},"longest_gap_ms":{:.1f},"gap_between":"{}","peak_rss_kib":{},"start_rss_kib":{}}})",
                                  std::chrono::duration<double>(end - start).count(), stamps.size(), copying,
                                  longest_gap, gap_between, usage.ru_maxrss, rss_before)
                          .c_str());
  std::fflush(stdout);
  // Ends the process without running destructors or atexit handlers. That skipping is why stdout
  // is flushed by hand just before.
  std::_Exit(0);
}
