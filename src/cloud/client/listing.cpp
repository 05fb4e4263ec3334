/*
 * Reads rows from the backend's REST endpoints. list_table_paged walks a table page by page with
 * Range headers and an exact-count request, and records whether the rows are known to be complete.
 * Board listing builds on it, dropping the optional is_template and sort_key columns when the
 * database reports them missing and remembering that in two process-wide flags.
 * download_board_data fetches one board and its undeleted elements at the same time, and returns
 * an empty optional when the board is not found.
 */
#include "cloud/client/listing.hpp"

#include <fmt/format.h>

#include <charconv>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "json/json.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"
#include "textutil/text.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
namespace {

constexpr std::string_view kTarget = "cloud::client";

bool success(std::uint16_t status) { return status >= 200 && status <= 299; }

// Starts from the base columns and appends each optional column unless its flag marks it missing.
// A flag set during one listing therefore shapes every later one.
std::string board_projection() {
  std::string columns(kBoardListBaseColumns);
  if (!is_template_column_missing().load()) columns += ",is_template";
  if (!sort_key_column_missing().load()) columns += ",sort_key";
  return columns;
}

// Rows are limited to undeleted boards and ordered by id, so ranged pages follow a fixed order. A
// watermark adds a strictly-greater updated_at filter, with the value percent-encoded.
std::string board_list_address(const CloudClient& client, std::string_view columns,
                               const std::optional<std::string>& watermark) {
  std::string address =
      fmt::format("{}/boards?select={}&deleted_at=is.null&order=id", client.rest_base(), columns);
  if (watermark) address += "&updated_at=gt." + percent_encode(*watermark);
  return address;
}

// The first row that fails to read fails the whole list. The label names the table in the message.
template <class Row>
CloudResult<std::vector<Row>> typed_rows(std::vector<json::Value> rows, std::string_view label,
                                         Result<Row> (*read)(const json::Value&)) {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto typed = read(row);
    if (!typed) return unknown_error(fmt::format("Failed to parse {} response: {}", label, typed.error()));
    out.push_back(std::move(*typed));
  }
  return out;
}

asio::awaitable<CloudResult<std::vector<records::CloudBoard>>> list_boards_once(const CloudClient& client,
                                                                               const std::string& access_token,
                                                                               std::string columns,
                                                                               const std::optional<std::string>& watermark) {
  auto paged = co_await list_table_paged(client, access_token, board_list_address(client, columns, watermark), "boards");
  if (!paged) co_return std::unexpected(std::move(paged.error()));
  co_return typed_rows<records::CloudBoard>(std::move(paged->rows), "boards", &records::read_cloud_board_row);
}

}  // namespace

// Function-local statics, so each flag is created once and shared by every caller in the process.
// Being atomic lets concurrent listings read and set them.
std::atomic<bool>& is_template_column_missing() {
  static std::atomic<bool> flag{false};
  return flag;
}
std::atomic<bool>& sort_key_column_missing() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::optional<std::uint64_t> parse_content_range_total(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  const auto slash = value.rfind('/');
  std::string_view total = text::trim(slash == std::string_view::npos ? value : value.substr(slash + 1));
  if (total.starts_with('+')) total.remove_prefix(1);
  if (total.empty()) return std::nullopt;
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(total.data(), total.data() + total.size(), n);
  if (ec != std::errc() || end != total.data() + total.size()) return std::nullopt;
  return n;
}

// Keeps ASCII letters, digits and "-._~", and writes every other byte as %XX in upper-case hex, so
// "a b:c" becomes "a%20b%3Ac".
std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Matches only a ClientError with status 400 whose lower-cased body names the column and contains
// one of the listed markers. Any other error counts as a real failure.
bool is_missing_column(const CloudError& error, std::string_view column) {
  const auto* client = std::get_if<ClientError>(&error);
  if (!client || client->status != 400) return false;
  const std::string body = text::ascii_lower(client->body);
  if (body.find(column) == std::string::npos) return false;
  for (std::string_view mark : {"42703", "pgrst204", "does not exist", "could not find"}) {
    if (body.find(mark) != std::string::npos) return true;
  }
  return false;
}

asio::awaitable<CloudResult<PagedRows>> list_table_paged(const CloudClient& client, std::string access_token,
                                                         std::string address, std::string label) {
  PagedRows out;
  std::optional<std::uint64_t> total;
  for (std::uint64_t page = 0;;) {
    // Each request asks for the next kListPageSize rows after those already gathered. With a page
    // size of 100 and 100 rows in hand, the header is "Range: 100-199".
    const std::uint64_t first = out.rows.size();
    auto request = client.backend_request("GET", address, access_token);
    request.headers.emplace_back("Range-Unit", "items");
    request.headers.emplace_back("Range", fmt::format("{}-{}", first, first + kListPageSize - 1));
    // The exact count is asked for only on the first page. read_total keeps the first total any
    // answer supplies.
    if (page == 0) request.headers.emplace_back("Prefer", "count=exact");
    auto answer = co_await client.http.send(std::move(request));
    if (!answer) co_return network_error(std::move(answer.error().message));
    const std::uint16_t status = answer->head.status;
    auto read_total = [&] {
      if (total) return;
      if (const std::string* range = answer->head.header("content-range")) total = parse_content_range_total(*range);
    };
    // A 416 means the range starts past the end. The result is marked complete only if a known
    // total shows every row was fetched; otherwise the rows are returned with a warning.
    if (status == 416) {
      read_total();
      if (total && out.rows.size() >= *total) {
        out.complete = true;
      } else {
        log::warn(kTarget, "List {}: 416 with no usable exact count ({} rows fetched) -- treating the result as possibly truncated",
                  label, out.rows.size());
      }
      co_return out;
    }
    if (!success(status)) {
      log::error(kTarget, "List {} failed: {} - {}", label, status, answer->body);
      co_return std::unexpected(cloud_error_from_status(status, std::move(answer->body)));
    }
    read_total();
    auto rows = json::parse(answer->body);
    // A body that parses but is not an array becomes a parse error.
    if (rows && !rows->is_array()) rows = fail(json::kind_name(rows->kind()) + std::string(" is not an array of rows"));
    if (!rows) co_return unknown_error(fmt::format("Failed to parse {} response: {}", label, rows.error()));
    json::Array& page_rows = *rows->if_array();
    const std::size_t received = page_rows.size();
    if (received == 0) {
      // An empty page after the first ends a full walk. An empty first page counts as complete
      // only when the exact total is 0, since total == 0u is false for an unknown total.
      out.complete = page > 0 || total == 0u;
      if (!out.complete) {
        log::warn(kTarget,
                  "List {}: empty first page with no exact count -- cannot tell an empty account from a request that "
                  "returned nothing, so the result is not treated as complete",
                  label);
      }
      co_return out;
    }
    for (auto& row : page_rows) out.rows.push_back(std::move(row));
    // Stops as soon as the known total is reached, even when the page was full.
    if (total && out.rows.size() >= *total) {
      out.complete = true;
      co_return out;
    }
    // Without a total, a short page is the only end signal, and the rows are returned without
    // being marked complete.
    if (!total && received < kListPageSize) {
      log::warn(kTarget,
                "List {}: no exact count available; stopped on a short page ({} rows) — result assumed complete but "
                "truncation cannot be ruled out",
                label, out.rows.size());
      co_return out;
    }
    // A walk that reaches kListMaxPages pages fails outright instead of returning the rows it has.
    if (++page >= kListMaxPages) {
      log::error(kTarget, "List {}: pagination exceeded {} pages ({} rows fetched); refusing to return a partial result",
                 label, kListMaxPages, out.rows.size());
      co_return unknown_error(fmt::format("List {} exceeded {} pages", label, kListMaxPages));
    }
  }
}

asio::awaitable<CloudResult<std::vector<records::CloudBoard>>> list_cloud_board_metadata(
    const CloudClient& client, std::string access_token, std::optional<std::string> watermark) {
  // Makes up to three attempts, each able to drop one more optional column after a missing-column
  // error. Any other error is returned at once, and a final request uses only the base columns.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto boards = co_await list_boards_once(client, access_token, board_projection(), watermark);
    if (boards) co_return boards;
    std::string_view column;
    std::atomic<bool>* flag = nullptr;
    if (is_missing_column(boards.error(), "is_template")) {
      column = "is_template";
      flag = &is_template_column_missing();
    } else if (is_missing_column(boards.error(), "sort_key")) {
      column = "sort_key";
      flag = &sort_key_column_missing();
    } else {
      co_return boards;
    }
    // exchange makes the warning appear once per column per process, even when several listings
    // hit the error together.
    if (!flag->exchange(true)) {
      log::warn(kTarget, "boards.{} is missing from this database; dropping it from the board-list projection for this session",
                column);
    }
  }
  co_return co_await list_boards_once(client, access_token, std::string(kBoardListBaseColumns), watermark);
}

asio::awaitable<CloudResult<std::optional<BoardData>>> download_board_data(const CloudClient& client,
                                                                         std::string access_token,
                                                                         std::string board_id) {
  // The id is validated before it is placed into both query strings.
  if (auto valid = security::validate_id(board_id, "board"); !valid) co_return unknown_error(valid.error());
  auto board_request =
      client.backend_request("GET", fmt::format("{}/boards?id=eq.{}&select=*", client.rest_base(), board_id), access_token);
  auto elements_request = client.backend_request(
      "GET",
      fmt::format("{}/elements?board_id=eq.{}&deleted_at=is.null&select=*&order=z_index.asc", client.rest_base(), board_id),
      access_token);
  // Both requests at once on the same client.
  auto board_send = client.http.send(std::move(board_request));
  auto elements_send = client.http.send(std::move(elements_request));
  // The && operator awaits both sends and yields both results as a tuple.
  auto both = co_await (std::move(board_send) && std::move(elements_send));
  auto& board_answer = std::get<0>(both);
  auto& elements_answer = std::get<1>(both);
  if (!board_answer) co_return network_error(fmt::format("fetching board: {}", board_answer.error().message));
  if (!elements_answer) co_return network_error(fmt::format("fetching elements: {}", elements_answer.error().message));
  if (!success(board_answer->head.status)) {
    log::error(kTarget, "Fetch board failed: {} - {}", board_answer->head.status, board_answer->body);
    co_return std::unexpected(cloud_error_from_status(board_answer->head.status, std::move(board_answer->body)));
  }
  // An empty board answer gives an empty optional before the elements status is checked, so an
  // elements failure is ignored in that case.
  auto boards = records::read_cloud_board(board_answer->body);
  if (!boards) co_return unknown_error(fmt::format("Failed to parse board response: {}", boards.error()));
  if (boards->empty()) co_return std::optional<BoardData>();
  if (!success(elements_answer->head.status)) {
    log::error(kTarget, "Fetch elements failed: {} - {}", elements_answer->head.status, elements_answer->body);
    co_return std::unexpected(cloud_error_from_status(elements_answer->head.status, std::move(elements_answer->body)));
  }
  // Elements arrive undeleted and ordered by z_index ascending, and are paired with the first
  // board row.
  auto elements = records::read_cloud_element(elements_answer->body);
  if (!elements) co_return unknown_error(fmt::format("Failed to parse elements response: {}", elements.error()));
  log::info(kTarget, "Downloaded board data: board_id={}, elements={}", board_id, elements->size());
  co_return std::optional<BoardData>(BoardData{std::move(boards->front()), std::move(*elements)});
}

}  // namespace plixta::cloud
