#pragma once
// The failures a test asked the move's target to show (move_testing.hpp):
// consulted at each write into the target and by the free-space measurement.
// Always empty outside tests.
#include <cstdint>
#include <expected>
#include <optional>

#include "data_location/move_testing.hpp"

namespace plixta::data_location {

// The system error this write must fail with, if a test asked for one.
std::optional<int> injected_failure(testing::TargetWrite write);
// The free bytes (or the measuring error) a test put in place of the volume's.
std::optional<std::expected<std::uint64_t, int>> injected_free_space();

}  // namespace plixta::data_location
