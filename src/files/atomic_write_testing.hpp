#pragma once
// For tests only: makes the next atomic_write calls fail at one step with a
// chosen system error, so the clean-up after each failure can be checked.
// Inert unless a test sets it.
#include <cstdint>
#include <optional>

namespace plixta::files::testing {

enum class Step { Create, Write, Sync, Rename };

// Every following call fails at `step` with `error_number` until reset with
// std::nullopt.
void fail_at(std::optional<Step> step, int error_number = 5 /* EIO */);

// The number the next call will take.
std::uint64_t next_call_number();

}  // namespace plixta::files::testing
