#pragma once
// For tests only: makes every following rename of move_path fail with a chosen
// system error (EXDEV: the two paths lie on different file systems), so the
// copy fallback runs. Inert unless a test sets it; std::nullopt resets it.
#include <optional>

namespace plixta::data_folders::testing {

void fail_renames(std::optional<int> error_number);

}  // namespace plixta::data_folders::testing
