#pragma once
// What the Storage tab shows of the data location, and the return to the
// default location.
#include <cstdint>
#include <optional>
#include <string>

#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::data_location {

struct DataLocationInfo {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t board_count = 0;  // the boards of every data folder of the location
  bool is_default = true;
  bool is_writable = false;
  bool is_unavailable = false;
  std::optional<std::string> configured_path;
};
json::Value to_json(const DataLocationInfo& info);

Result<DataLocationInfo> get_data_location();
// Forgets the custom location (nothing is moved or deleted).
Status reset_data_location();

}  // namespace plixta::data_location
