#pragma once
// For tests only: interrupts a data move as a crash would, or lets a test
// change the copy before it is verified. Inert unless a test sets it.
#include <filesystem>
#include <functional>
#include <optional>

namespace plixta::data_location::testing {

// Where the move stops dead, leaving journal, copy and configuration as a
// killed process would: Copy during the copy (after its first file), Verify
// after a passed verification, Record before the new location is recorded,
// Delete after it is recorded and before the journal is removed.
enum class MoveStep { Copy, Verify, Record, Delete };
void crash_at(std::optional<MoveStep> step);

// Runs on the copy's target after the copy and before the verification.
void after_copy(std::function<void(const std::filesystem::path& target)> change);

}  // namespace plixta::data_location::testing
