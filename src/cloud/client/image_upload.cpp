/*
 * Uploads image bytes through presigned object-store addresses handed out by the backend's
 * upload-to-wasabi function. All backend calls go to that one function, with a "mode" of
 * "presign", "complete" or "abort". The presign answer picks the route: an upload_id means
 * multipart, where send_parts PUTs each slice to its own address and collects ETags; otherwise one
 * PUT goes to upload_url. The completion POST then returns the stored path. On the multipart
 * route, a bad plan, a failed part or a failed completion request sends an abort before the error
 * is returned.
 */
#include <fmt/format.h>

#include <optional>
#include <vector>

#include "cloud/client/image_transfer.hpp"
#include "cloud/types/log_text.hpp"
#include "json/emit.hpp"
#include "json/json.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"
#include "security/validators.hpp"

namespace plixta::cloud {
namespace asio = boost::asio;
namespace {

constexpr std::string_view kTarget = "cloud::client";

// Holds the parsed presign answer. path is always present, while upload_url, upload_id and the two
// part lists are each optional, and the caller checks that they agree.
struct PresignResponse {
  std::string path;
  std::optional<std::string> upload_url;
  std::optional<std::string> upload_id;
  std::vector<std::string> part_urls;
  std::vector<std::uint64_t> part_sizes;
};

// part_number counts from 1 in the order the parts are sent.
struct UploadedPart {
  std::string etag;
  std::uint32_t part_number = 0;
};

// One JSON object: each listed key at most once, unknown keys skipped.
Result<const json::Object*> answer_object(const json::Value& value, std::string_view name,
                                          std::initializer_list<std::string_view> keys) {
  const json::Object* object = value.if_object();
  if (!object) return fail(json::invalid_type(value, name));
  // Each listed key is counted over all members, so {"path":"a","path":"b"} fails with a
  // duplicate-field error. Keys that are not listed may repeat without complaint.
  for (std::string_view key : keys) {
    int seen = 0;
    for (const auto& member : *object) seen += member.first == key ? 1 : 0;
    if (seen > 1) return fail(json::duplicate_field(key));
  }
  return object;
}

// A missing key and an explicit null both give nullopt. Any other non-string value fails.
Result<std::optional<std::string>> optional_text(const json::Object& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v || v->is_null()) return std::nullopt;
  PLIXTA_TRY(auto s, json::read_string(*v));
  return std::optional(std::move(s));
}

// "path" is required. When present, part_urls must be a list of strings and part_sizes an array of
// unsigned 64-bit numbers. Absent lists stay empty.
Result<PresignResponse> read_presign(std::string_view body) {
  PLIXTA_TRY(auto value, json::parse(body));
  PLIXTA_TRY(const json::Object* object,
             answer_object(value, "struct PresignResponse", {"path", "upload_url", "upload_id", "part_urls", "part_sizes"}));
  PresignResponse plan;
  const json::Value* path = object->find("path");
  if (!path) return fail(json::missing_field("path"));
  PLIXTA_TRY(plan.path, json::read_string(*path));
  PLIXTA_TRY(plan.upload_url, optional_text(*object, "upload_url"));
  PLIXTA_TRY(plan.upload_id, optional_text(*object, "upload_id"));
  if (const json::Value* urls = object->find("part_urls")) {
    PLIXTA_TRY(plan.part_urls, json::read_string_list(*urls));
  }
  if (const json::Value* sizes = object->find("part_sizes")) {
    const json::Array* array = sizes->if_array();
    if (!array) return fail(json::invalid_type(*sizes, "a sequence"));
    for (const json::Value& size : *array) {
      PLIXTA_TRY(auto n, json::read_u64(size));
      plan.part_sizes.push_back(n);
    }
  }
  return plan;
}

// The completion answer must be one object with a single string "path", and that string becomes
// the result of the whole upload.
Result<std::string> read_upload_path(std::string_view body) {
  PLIXTA_TRY(auto value, json::parse(body));
  PLIXTA_TRY(const json::Object* object, answer_object(value, "struct UploadResponse", {"path"}));
  const json::Value* path = object->find("path");
  if (!path) return fail(json::missing_field("path"));
  return json::read_string(*path);
}

// An ETag is taken only if the header exists and holds visible ASCII or tabs. It is later echoed
// verbatim into the completion body.
bool usable_etag(const std::string* etag) {
  if (!etag) return false;
  for (unsigned char c : *etag) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

bool success(std::uint16_t status) { return status >= 200 && status <= 299; }

// Sends part after part, each up to three attempts; the failure of the last attempt ends the upload.
asio::awaitable<CloudResult<std::vector<UploadedPart>>> send_parts(const CloudClient& client, std::string_view image,
                                                                  const PresignResponse& plan) {
  std::vector<UploadedPart> parts;
  // The caller has checked that part_sizes matches part_urls in count and sums exactly to the
  // image size, so each substr stays in range. With sizes 5, 5 and 3 on a 13-byte image, the parts
  // cover bytes 0–4, 5–9 and 10–12 as numbers 1, 2 and 3.
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < plan.part_urls.size(); ++i) {
    const auto number = static_cast<std::uint32_t>(i + 1);
    const std::string_view bytes = image.substr(offset, plan.part_sizes[i]);
    offset += plan.part_sizes[i];
    std::optional<CloudError> last;
    bool stored = false;
    for (int attempt = 0; attempt < 3 && !stored; ++attempt) {
      http::Request put{.method = "PUT", .url = plan.part_urls[i], .body = bytes};
      auto answer = co_await client.http.send(std::move(put));
      if (!answer) {
        last = NetworkError{{answer.error().message}};
        continue;
      }
      const auto status = answer->head.status;
      // Transport failures, 5xx, 429 and 408 are retried on the same address. The latest such
      // error is kept in last and returned if all three attempts fail.
      if (status >= 500 || status == 429 || status == 408) {
        last = UnknownError{{fmt::format("Part {} upload failed with status {}", number, status)}};
        continue;
      }
      // Any other non-2xx status, or a 2xx without a usable ETag, ends the whole upload at once
      // with no retry.
      if (!success(status)) co_return std::unexpected(cloud_error_from_status(status, std::move(answer->body)));
      const std::string* etag = answer->head.header("etag");
      if (!usable_etag(etag)) co_return unknown_error(fmt::format("Part {} upload returned no ETag", number));
      parts.push_back({*etag, number});
      stored = true;
    }
    // last is always set here, because every attempt that does not store a part either sets it and
    // continues or returns.
    if (!stored) co_return std::unexpected(std::move(*last));
  }
  co_return parts;
}

// Keys are written in alphabetical order. size_bytes is the byte length of the caller's buffer.
std::string presign_body(const ImageUpload& upload) {
  std::string out;
  json::TextSink s(out);
  s.begin_object();
  s.key("board_id"); s.str(upload.board_id);
  s.key("content_type"); s.str(upload.content_type);
  s.key("mode"); s.str("presign");
  s.key("size_bytes"); s.value(json::Value(static_cast<std::uint64_t>(upload.image.size())));
  s.end_object();
  return out;
}

// parts is present only on the multipart route, where the plan has an upload_id, so the same test
// guards the upload_id dereference. A single-PUT completion carries neither parts nor upload_id.
std::string completion_body(const ImageUpload& upload, const PresignResponse& plan,
                            const std::optional<std::vector<UploadedPart>>& parts) {
  std::string out;
  json::TextSink s(out);
  s.begin_object();
  s.key("board_id"); s.str(upload.board_id);
  s.key("content_type"); s.str(upload.content_type);
  s.key("filename"); s.str(upload.file_name);
  s.key("height"); s.value(json::Value(upload.height));
  s.key("mode"); s.str("complete");
  if (parts) {
    s.key("parts");
    s.begin_array();
    for (const auto& part : *parts) {
      s.begin_object();
      s.key("etag"); s.str(part.etag);
      s.key("part_number"); s.value(json::Value(part.part_number));
      s.end_object();
    }
    s.end_array();
  }
  s.key("path"); s.str(plan.path);
  if (parts) {
    s.key("upload_id"); s.str(*plan.upload_id);
  }
  s.key("width"); s.value(json::Value(upload.width));
  s.end_object();
  return out;
}

}  // namespace

// Only transport failures are logged. A non-2xx answer is dropped silently, and nothing is
// returned either way, so error paths can await this and still return their own error.
asio::awaitable<void> abort_multipart_upload(const CloudClient& client, std::string access_token,
                                             std::string function_url, std::string board_id, std::string path,
                                             std::string upload_id) {
  std::string body;
  {
    json::TextSink s(body);
    s.begin_object();
    s.key("board_id"); s.str(board_id);
    s.key("mode"); s.str("abort");
    s.key("path"); s.str(path);
    s.key("upload_id"); s.str(upload_id);
    s.end_object();
  }
  auto request = client.backend_json_request("POST", std::move(function_url), access_token, body);
  auto answer = co_await client.http.send(std::move(request));
  if (!answer && answer.error().kind == http::FailureKind::Transport) {
    log::warn(kTarget, "Failed to abort multipart upload for {}: {}", path, answer.error().message);
  }
}

asio::awaitable<CloudResult<std::string>> upload_image_via_presign(const CloudClient& client, std::string access_token,
                                                                  ImageUpload upload) {
  // The board id and file name are validated before any network call, and a failure is reported as
  // an unknown error.
  if (auto valid = security::validate_id(upload.board_id, "board"); !valid) co_return unknown_error(valid.error());
  if (auto valid = security::validate_filename(upload.file_name); !valid) co_return unknown_error(valid.error());
  const std::string function_url = client.functions_base() + "/upload-to-wasabi";

  const std::string presign = presign_body(upload);
  auto presign_request = client.backend_json_request("POST", function_url, access_token, presign);
  auto answer = co_await client.http.send(std::move(presign_request));
  if (!answer) co_return network_error(std::move(answer.error().message));
  if (!success(answer->head.status)) {
    log::error(kTarget, "Image upload presign failed: {} - {}", answer->head.status, answer->body);
    co_return std::unexpected(cloud_error_from_status(answer->head.status, std::move(answer->body)));
  }
  auto plan = read_presign(answer->body);
  if (!plan) co_return unknown_error(fmt::format("Failed to parse presign response: {}", plan.error()));

  std::optional<std::vector<UploadedPart>> parts;
  // The presence of upload_id alone selects multipart, even when upload_url is also given.
  const bool multipart = plan->upload_id.has_value();
  if (multipart) {
    std::optional<CloudError> failure;
    std::uint64_t covered = 0;
    bool overflow = false;
    // Sums the part sizes with overflow detection. Once overflow is set, the || skips further
    // additions, and the message below reports "more than 2^64" instead of the wrapped sum.
    for (auto size : plan->part_sizes) overflow = overflow || __builtin_add_overflow(covered, size, &covered);
    // An empty or unequal pair of part lists is refused before any PUT. With sizes 10 and 20, a
    // 30-byte image passes, while a 31-byte image fails with "covers 30 bytes but the image is
    // 31".
    if (plan->part_urls.empty() || plan->part_urls.size() != plan->part_sizes.size()) {
      failure = UnknownError{{"Presign response returned a mismatched multipart plan"}};
    } else if (overflow || covered != upload.image.size()) {
      failure = UnknownError{{fmt::format("Multipart plan covers {} bytes but the image is {}",
                                          overflow ? std::string("more than 2^64") : std::to_string(covered),
                                          upload.image.size())}};
    } else {
      auto sent = co_await send_parts(client, upload.image, *plan);
      if (sent) {
        parts = std::move(*sent);
      } else {
        failure = std::move(sent.error());
      }
    }
    // Plan errors and part failures both reach this abort, so the backend is told about the upload
    // id even when no part was sent.
    if (failure) {
      co_await abort_multipart_upload(client, access_token, function_url, upload.board_id, plan->path,
                                      *plan->upload_id);
      co_return std::unexpected(std::move(*failure));
    }
  } else if (plan->upload_url) {
    // The single PUT carries the caller's content type. This route has no upload id, so a failure
    // sends no abort.
    http::Request put{.method = "PUT", .url = *plan->upload_url, .headers = {{"Content-Type", upload.content_type}},
                      .body = upload.image};
    auto stored = co_await client.http.send(std::move(put));
    if (!stored) co_return network_error(std::move(stored.error().message));
    if (!success(stored->head.status)) {
      log::error(kTarget, "Image PUT to storage failed: {} - {}", stored->head.status, loggable_body(stored->body));
      co_return std::unexpected(cloud_error_from_status(stored->head.status, std::move(stored->body)));
    }
  } else {
    // Neither route is possible, so no bytes were sent and there is nothing to abort.
    co_return unknown_error("Presign response contained neither an upload URL nor an upload id");
  }

  const std::string completion = completion_body(upload, *plan, parts);
  auto completion_request = client.backend_json_request("POST", function_url, access_token, completion);
  auto done = co_await client.http.send(std::move(completion_request));
  // A failed completion on the multipart route aborts the upload before the error is returned. The
  // single-PUT route sends no abort.
  if (!done) {
    if (multipart) {
      co_await abort_multipart_upload(client, access_token, function_url, upload.board_id, plan->path,
                                      *plan->upload_id);
    }
    co_return network_error(std::move(done.error().message));
  }
  if (!success(done->head.status)) {
    log::error(kTarget, "Image upload completion failed: {} - {}", done->head.status, loggable_body(done->body));
    if (multipart) {
      co_await abort_multipart_upload(client, access_token, function_url, upload.board_id, plan->path,
                                      *plan->upload_id);
    }
    co_return std::unexpected(cloud_error_from_status(done->head.status, std::move(done->body)));
  }
  // A parse failure here comes after a successful completion and sends no abort.
  auto path = read_upload_path(done->body);
  if (!path) co_return unknown_error(fmt::format("Failed to parse upload response: {}", path.error()));
  co_return std::move(*path);
}

}  // namespace plixta::cloud
