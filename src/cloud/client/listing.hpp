#pragma once
// Paged listings of backend tables and the board download. A listing reads
// page after page of 1000 rows with the exact count asked on the first page,
// and says whether the end of the list was proven (`complete`).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "cloud/client/cloud_client.hpp"
#include "cloud/types/cloud_error.hpp"
#include "json/value.hpp"
#include "records/cloud.hpp"

namespace plixta::cloud {

inline constexpr std::uint64_t kListPageSize = 1000;
inline constexpr std::uint64_t kListMaxPages = 1000;
inline constexpr std::string_view kBoardListBaseColumns = "id,name,sync_version,updated_at,parent_id,user_id";

struct PagedRows {
  std::vector<json::Value> rows;
  bool complete = false;
};

// The total after the last "/" of a Content-Range value, when it is a number.
std::optional<std::uint64_t> parse_content_range_total(std::string_view value);
// Bytewise: letters, digits and "-._~" stay, every other byte becomes %XX.
std::string percent_encode(std::string_view text);
// A 400 `Client` error whose body names `column` as missing.
bool is_missing_column(const CloudError& error, std::string_view column);

// Set for the rest of the process once the backend's `boards` table lacks the column.
std::atomic<bool>& is_template_column_missing();
std::atomic<bool>& sort_key_column_missing();

boost::asio::awaitable<CloudResult<PagedRows>> list_table_paged(const CloudClient& client, std::string access_token,
                                                                std::string address, std::string label);

// The user's live boards ordered by id, all of them or those changed after `watermark`.
boost::asio::awaitable<CloudResult<std::vector<records::CloudBoard>>> list_cloud_board_metadata(
    const CloudClient& client, std::string access_token, std::optional<std::string> watermark);

struct BoardData {
  records::CloudBoard board;
  std::vector<records::CloudElement> elements;
};
// Nothing when the board is not visible.
boost::asio::awaitable<CloudResult<std::optional<BoardData>>> download_board_data(const CloudClient& client,
                                                                                std::string access_token,
                                                                                std::string board_id);

}  // namespace plixta::cloud
