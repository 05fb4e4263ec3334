#pragma once
// For tests only: interrupts a data move as a crash would, lets a test
// change the copy before it is verified, or makes the target behave like a
// full or read-only volume. Inert unless a test sets it.
#include <cerrno>
#include <cstdint>
#include <expected>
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

// The writes into a move's target, in the order a move makes them: the write
// probe of the target check, then for the copy each folder made (the target
// itself first), each file created, each chunk of bytes written, each file
// closed, and the flush of the whole copy to disk.
enum class TargetWrite { Probe, Folder, File, Bytes, Close, Flush };
// The first `after` writes of kind `write` succeed and every later one fails
// with `error_number`, as on a volume that fills up or turns read-only; reset
// with std::nullopt.
void fail_target_write(std::optional<TargetWrite> write, int error_number = ENOSPC, int after = 0);
// What the target check measures as the target volume's free bytes: a count,
// or a system error when the measurement fails; std::nullopt: the real figure.
void free_space_reads(std::optional<std::expected<std::uint64_t, int>> answer);

}  // namespace plixta::data_location::testing
