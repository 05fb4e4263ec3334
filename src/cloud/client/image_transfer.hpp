#pragma once
// Image bytes to and from the object store. Downloads go through a signed
// address from `get-signed-url` that must lie, on every hop, under one of the
// trusted host suffixes; uploads go through presigned addresses from
// `upload-to-wasabi` (one PUT, or numbered parts with their ETags). Neither
// kind of object-store request carries the publishable key or the token.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "cloud/client/cloud_client.hpp"
#include "cloud/types/cloud_error.hpp"

namespace plixta::cloud {

inline constexpr std::uint64_t kMaxImageBytes = 52'428'800;

// Null when `host` lies under a trusted suffix; else the refusal
// "Untrusted image URL origin: {host}". An address with user information is
// refused the same way.
Status check_signed_image_origin(const http::Url& url);

boost::asio::awaitable<CloudResult<std::string>> download_cloud_image(const CloudClient& client,
                                                                     std::string access_token,
                                                                     std::string storage_path);

struct ImageUpload {
  std::string board_id;
  std::string_view image;  // the caller's buffer, not copied
  std::string file_name;
  std::string content_type;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The storage path the backend gives the stored image.
boost::asio::awaitable<CloudResult<std::string>> upload_image_via_presign(const CloudClient& client,
                                                                         std::string access_token, ImageUpload upload);

// Asks the backend to drop a multipart upload; never fails (a transport failure is logged).
boost::asio::awaitable<void> abort_multipart_upload(const CloudClient& client, std::string access_token,
                                                    std::string function_url, std::string board_id,
                                                    std::string path, std::string upload_id);

}  // namespace plixta::cloud
