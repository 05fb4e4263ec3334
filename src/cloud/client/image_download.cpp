/*
 * Fetches one stored image in two steps. A POST to the backend's get-signed-url function turns the
 * storage path into a signed address, and a GET on that address returns the bytes. The signed
 * address is parsed and its host checked against the configured object-store and backend suffixes
 * before any request goes to it, and the same check is handed to the GET as its per-hop hook. The
 * GET's head hook refuses non-image media types and declared sizes over kMaxImageBytes. HTTP
 * failure kinds are mapped onto the cloud error kinds.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cloud/client/image_transfer.hpp"
#include "cloud/types/log_text.hpp"
#include "config/cloud_settings.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "cloud::client";
constexpr std::array<std::string_view, 5> kImageTypes{"image/webp", "image/jpeg", "image/png", "image/gif",
                                                      "image/bmp"};

// An empty suffix never matches any host. Otherwise this is a plain end-of-string test, so host
// "cdn.example.org" lies under "example.org".
bool under_suffix(std::string_view host, std::string_view suffix) {
  return !suffix.empty() && host.size() >= suffix.size() && host.ends_with(suffix);
}

// A Content-Type of visible ASCII and tabs, cut at ";" and trimmed; empty otherwise.
std::string_view media_type(const std::string* header) {
  if (!header) return {};
  // Any control or non-ASCII byte other than a tab empties the result, and an empty type then
  // matches no entry of kImageTypes.
  for (unsigned char c : *header) {
    if (c != '\t' && (c < 32 || c > 126)) return {};
  }
  std::string_view type(*header);
  // "image/png; charset=binary" becomes "image/png". With no ";" present, find returns npos and
  // substr keeps the whole string.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return type;
}

// Accepts an object whose "url" member appears exactly once and is a string, and ignores other
// members. The whole object is scanned, so a second "url" is refused instead of one copy shadowing
// the other.
Result<std::string> read_signed_url(std::string_view body) {
  PLIXTA_TRY(auto value, json::parse(body));
  const json::Object* object = value.if_object();
  if (!object) return fail(json::invalid_type(value, "struct SignedUrlResponse"));
  const json::Value* url = nullptr;
  for (const auto& [key, v] : *object) {
    if (key != "url") continue;
    if (url) return fail(json::duplicate_field("url"));
    url = &v;
  }
  if (!url) return fail(json::missing_field("url"));
  if (!url->is_string()) return fail(json::invalid_type(*url, "a string"));
  return *url->if_string();
}

// Reduces a path to a loggable file name. "boards/b1/cat.png" gives "cat.png", a path with no
// slash is kept whole, and a path ending in "/" gives "unknown".
std::string last_segment(std::string_view path) {
  const auto slash = path.rfind('/');
  std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return segment.empty() ? "unknown" : std::string(segment);
}

}  // namespace

// A host passes if it lies under either the object-store or the backend suffix. User information
// in the address is refused even when the host passes.
Status check_signed_image_origin(const http::Url& url) {
  const bool trusted = under_suffix(url.host, config::trusted_object_store_suffix()) ||
                       under_suffix(url.host, config::trusted_backend_suffix());
  if (!trusted || url.has_userinfo) return fail(fmt::format("Untrusted image URL origin: {}", url.host));
  return {};
}

asio::awaitable<CloudResult<std::string>> download_cloud_image(const CloudClient& client, std::string access_token,
                                                              std::string storage_path) {
  std::string signed_body;
  {
    json::Object request;
    // The signed address is asked to stay valid for 3600 seconds.
    request.push_back("expires_in", 3600);
    request.push_back("path", storage_path);
    signed_body = json::write_compact(request);
  }
  auto ask = client.backend_json_request("POST", client.functions_base() + "/get-signed-url", access_token,
                                         signed_body);
  auto answer = co_await client.http.send(std::move(ask));
  if (!answer) co_return network_error(fmt::format("getting signed URL: {}", answer.error().message));
  // Any status outside 200–299 is logged with the backend's body and turned into a cloud error
  // chosen by status.
  if (answer->head.status < 200 || answer->head.status > 299) {
    log::error(kTarget, "Get signed URL failed for '{}': {} - {}", storage_path, answer->head.status, answer->body);
    co_return std::unexpected(cloud_error_from_status(answer->head.status, std::move(answer->body)));
  }
  auto signed_url = read_signed_url(answer->body);
  if (!signed_url) co_return unknown_error(fmt::format("Failed to parse signed URL response: {}", signed_url.error()));
  auto url = http::parse_url(*signed_url);
  if (!url) co_return unknown_error(fmt::format("Invalid signed URL: {}", url.error()));
  // The origin is checked here, before the first GET is sent. check_hop below repeats the same
  // test for the download's hops.
  if (auto origin = check_signed_image_origin(*url); !origin) co_return unknown_error(std::move(origin).error());

  http::Request get{.method = "GET", .url = url->text, .max_body = kMaxImageBytes};
  get.check_hop = [](const http::Url& hop) { return check_signed_image_origin(hop); };
  // Runs on the response head. A Content-Type of "image/png; charset=x" reduces to "image/png" and
  // passes, while a missing or malformed header yields an empty type that matches nothing. A
  // declared length above 52,428,800 bytes is refused and reported as "max 50 MB".
  get.check_head = [](const http::Head& head) -> Status {
    const std::string_view type = media_type(head.header("content-type"));
    if (std::ranges::find(kImageTypes, type) == kImageTypes.end()) {
      const std::string* raw = head.header("content-type");
      return fail(fmt::format("Unexpected Content-Type for image download: {}", raw ? *raw : ""));
    }
    if (auto length = head.content_length(); length && *length > kMaxImageBytes) {
      return fail(fmt::format("Image too large: {} bytes (max {} MB)", *length, kMaxImageBytes / (1024 * 1024)));
    }
    return {};
  };
  auto image = co_await client.http.send(std::move(get));
  if (!image) {
    // Refusals from the two hooks arrive as Refused and keep their own message. BodyTooLarge
    // reports the max_body limit in MB.
    switch (image.error().kind) {
      case http::FailureKind::Transport:
        co_return network_error(fmt::format("downloading image: {}", image.error().message));
      case http::FailureKind::Refused: co_return unknown_error(std::move(image.error().message));
      case http::FailureKind::BodyTooLarge:
        co_return unknown_error(fmt::format("Image too large (max {} MB)", kMaxImageBytes / (1024 * 1024)));
      case http::FailureKind::BodyRead:
        co_return unknown_error(fmt::format("Failed to read image chunk: {}", image.error().message));
    }
  }
  if (image->head.status < 200 || image->head.status > 299) {
    log::error(kTarget, "Image download failed for '{}': {} - {}", storage_path, image->head.status,
               loggable_body(image->body));
    co_return std::unexpected(cloud_error_from_status(image->head.status, std::move(image->body)));
  }
  // Only the last path segment is logged, together with the byte count.
  log::info(kTarget, "Downloaded image: {} ({} bytes)", last_segment(storage_path), image->body.size());
  co_return std::move(image->body);
}

}  // namespace plixta::cloud
