// Stands in for libFuzzer where it cannot be used: replays every seed file
// given on the command line (files or folders), then mutates the seeds with a
// fixed-seed generator until the time or run budget is spent. Deterministic
// for a given seed set and -seed; a crashing input is saved as crash-<target>.
//
//   target [-max_total_time=S] [-runs=N] [-seed=N] [-artifact=PATH] corpus…
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The target under test, linked from one of the fuzz target files; the driver calls it once for
// each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The file a crashing input is written to; -artifact= replaces it before any run begins.
std::string g_artifact = "crash-input";
// Points at the input now running and is null between runs; the signal handler uses it to decide
// whether there is anything to save.
const std::string* g_current = nullptr;

// Uses only open, write and close, which are usable inside a signal handler; the unused int lets
// it share the handler signature.
void save_current(int) {
  if (g_current) {
    int fd = ::open(g_artifact.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      [[maybe_unused]] auto n = ::write(fd, g_current->data(), g_current->size());
      ::close(fd);
    }
    static const char note[] = "\nfuzz driver: input saved\n";
    [[maybe_unused]] auto m = ::write(2, note, sizeof note - 1);
  }
}

// Saves the input, then restores the default action and raises the same signal again, so the
// process still dies from the original signal and its exit status shows the crash.
void on_signal(int sig) {
  save_current(sig);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void run(const std::string& input) {
  // Setting before the call and clearing after means a signal inside the target saves exactly this
  // input, while a signal elsewhere saves nothing.
  g_current = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  g_current = nullptr;
}

// Tokens that steer mutations towards the grammar most targets read.
constexpr std::string_view kTokens[] = {
    "{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "0", "-1", "1.5", "1e999", "-0.0",
    "2147483648", "9223372036854775808", "18446744073709551616", "\\u0000", "\\ud800", "\\\"", "\xff", "\xc3",
    "\"type\":", "\"kind\":", "\"id\":", "\"x\":", "\"zIndex\":", "\"syncVersion\":", "\"elements\":[",
    "\"board\":{", "\"image\"", "\"note\"", "\"todo\"", "\"swatch\"", "\"column\"", "\"link\"", "\"connector\"",
    "\"attached\"", "\"free\"", "\"data\":", "\"sync_version\":", "\"items\":[", "\"children\":[",
};

// Applies one to four random edits to a copy of a seed; every choice draws from rng, so the whole
// sequence is fixed by -seed and the seed order.
std::string mutate(std::string s, const std::vector<std::string>& seeds, std::mt19937_64& rng) {
  // Gives a value in [0, n), and 0 when n is 0, so an empty string never causes a modulo by zero.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; ++r) {
    switch (rng() % 8) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // set a byte
        if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng() % 256);
        break;
      case 2:  // insert a token
        s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 3: {  // delete a range
        if (s.empty()) break;
        std::size_t at = pick(s.size());
        // Erases between 1 and min(16, remaining) bytes; at offset 10 of a 12-byte string only 2
        // remain, so 1 or 2 bytes go.
        s.erase(at, 1 + pick(std::min<std::size_t>(16, s.size() - at)));
        break;
      }
      case 4: {  // duplicate a range
        if (s.empty()) break;
        std::size_t at = pick(s.size());
        std::size_t len = 1 + pick(std::min<std::size_t>(64, s.size() - at));
        // The range is copied before insertion, and the insert point may fall anywhere, including
        // the end.
        s.insert(pick(s.size() + 1), s.substr(at, len));
        break;
      }
      case 5: {  // splice with another seed
        if (seeds.empty()) break;
        const std::string& other = seeds[pick(seeds.size())];
        std::size_t cut = pick(s.size() + 1);
        std::size_t from = pick(other.size() + 1);
        s = s.substr(0, cut) + other.substr(from);
        break;
      }
      case 6: {  // nest deeper
        // Wraps the input in 1 to 140 matching bracket pairs to probe the readers' depth handling.
        std::size_t depth = 1 + pick(140);
        s = std::string(depth, '[') + s + std::string(depth, ']');
        break;
      }
      default: {  // replace a digit run with an extreme number
        static constexpr std::string_view kNumbers[] = {"1e308", "-9223372036854775809", "4294967296", "0.1", "3.0"};
        // The search starts at a random offset; if no digit follows it, this round changes
        // nothing.
        std::size_t at = s.find_first_of("0123456789", pick(s.size() + 1));
        if (at == std::string::npos) break;
        std::size_t end = s.find_first_not_of("0123456789", at);
        // Replaces the whole digit run, up to the end when nothing follows it; for example, "x12y"
        // may become "x1e308y".
        s.replace(at, (end == std::string::npos ? s.size() : end) - at, kNumbers[pick(std::size(kNumbers))]);
        break;
      }
    }
  }
  // A 1 MiB cap keeps repeated duplication and nesting from growing inputs without bound.
  if (s.size() > (1u << 20)) s.resize(1u << 20);
  return s;
}

// Folders are read recursively with entries sorted by path, so seed order, and with it the
// mutation sequence, doesn't depend on listing order; unreadable files are skipped silently.
void load(const std::filesystem::path& p, std::vector<std::string>& seeds) {
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(p, ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) load(f, seeds);
    return;
  }
  std::ifstream in(p, std::ios::binary);
  if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults: a 20-second budget, no run limit (-1) and generator seed 1.
  double max_seconds = 20;
  long long max_runs = -1;
  std::uint64_t seed = 1;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a.starts_with("-max_total_time=")) {
      // The substr skips the option prefix; a value that isn't a number makes stod throw and ends
      // the program.
      max_seconds = std::stod(std::string(a.substr(16)));
    } else if (a.starts_with("-runs=")) {
      max_runs = std::stoll(std::string(a.substr(6)));
    } else if (a.starts_with("-seed=")) {
      seed = std::stoull(std::string(a.substr(6)));
    } else if (a.starts_with("-artifact=")) {
      g_artifact = std::string(a.substr(10));
    } else if (a.starts_with("-")) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    } else {
      // Any argument not starting with '-' is treated as a seed file or folder.
      load(argv[i], seeds);
    }
  }
  // Handlers are installed after the arguments are read, so they cover only the runs.
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, on_signal);

  // The empty input runs first, then each seed unchanged, before any mutation.
  run(std::string());
  for (const std::string& s : seeds) run(s);
  // With no seeds, mutation starts from "{}" so there is always something to pick; this comes
  // after the replay, so "{}" itself never runs unmutated.
  if (seeds.empty()) seeds.emplace_back("{}");

  std::mt19937_64 rng(seed);
  const auto start = std::chrono::steady_clock::now();
  long long runs = 0;
  while (max_runs < 0 || runs < max_runs) {
    // The clock is read every 64 runs, including run 0, so the time budget can overshoot by up to
    // 63 runs.
    if ((runs & 63) == 0) {
      std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      if (spent.count() >= max_seconds) break;
    }
    run(mutate(seeds[static_cast<std::size_t>(rng() % seeds.size())], seeds, rng));
    ++runs;
  }
  // Reaching this line means no handled signal ended the process, since the re-raised signal would
  // have killed it.
  std::fprintf(stderr, "fuzz driver: %zu seeds, %lld mutated runs, no failure\n", seeds.size(), runs);
  return 0;
}
