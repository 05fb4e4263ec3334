/*
 * Reads the UI bundle embedded between two linker symbols and serves its entries by path.
 * read_blob walks the little-endian layout of blob_format.hpp into assets that view the blob's
 * bytes, sorted by path. table reads the blob once and keeps the result for the whole run,
 * aborting when it is unreadable or lacks /index.html. find binary-searches that list and falls
 * back to the entry page, and contents decompresses flagged entries through unbrotli.
 */
#include "platform/assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <utility>

#include "platform/assets/blob_format.hpp"

// The bytes between these two symbols are the packed blob; table takes the difference of their
// addresses as its length.
extern "C" const char plixta_asset_blob_begin[];
extern "C" const char plixta_asset_blob_end[];
extern "C" const char* const plixta_script_hashes[];  // null-terminated, sorted

namespace plixta::platform::assets {
namespace {

// Assembles `width` bytes starting at `at`, lowest byte first: the bytes 0x01 0x02 with width 2
// give 0x0201, which is 513. The caller must have checked that the bytes exist.
std::uint64_t get_le(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v |= std::uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

const std::vector<Asset>& table() {
  // Built on the first call only. Because of the abort below, every caller sees a table holding
  // /index.html, which is what lets find never return null.
  static const std::vector<Asset> assets = [] {
    std::string_view blob(plixta_asset_blob_begin,
                          static_cast<std::size_t>(plixta_asset_blob_end - plixta_asset_blob_begin));
    auto read = read_blob(blob);
    bool has_index = read && std::any_of(read->begin(), read->end(),
                                         [](const Asset& a) { return a.path == "/index.html"; });
    if (!has_index) {
      // The packer always writes index.html; anything else is a broken build.
      std::fprintf(stderr, "The embedded UI bundle is damaged: %s\n",
                   read ? "no index.html" : read.error().c_str());
      std::abort();
    }
    return std::move(*read);
  }();
  return assets;
}

}  // namespace

Result<std::vector<Asset>> read_blob(std::string_view blob) {
  if (!blob.starts_with(blob::kMagic) || blob.size() < blob::kMagic.size() + 4)
    return fail("Failed to read asset bundle: bad header");
  std::size_t at = blob::kMagic.size();
  const std::uint64_t count = get_le(blob, at, 4);
  at += 4;
  std::vector<Asset> out;
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    // Written as a subtraction from the remaining length so a large offset cannot wrap around;
    // `at` never passes the blob's end at this point.
    if (blob.size() - at < 16) return fail("Failed to read asset bundle: truncated entry header");
    const std::uint64_t path_len = get_le(blob, at, 4);
    const std::uint64_t flags = get_le(blob, at + 4, 4);
    const std::uint64_t size = get_le(blob, at + 8, 8);
    at += 16;
    // The two lengths are checked one after the other against what remains, so path_len + size is
    // never summed and cannot overflow: with 10 bytes left, path_len 4 and size 7, 10 - 4 = 6 < 7
    // fails.
    if (blob.size() - at < path_len || blob.size() - at - path_len < size)
      return fail("Failed to read asset bundle: truncated entry");
    Asset asset;
    asset.path = blob.substr(at, path_len);
    asset.bytes = blob.substr(at + path_len, size);
    asset.brotli = (flags & blob::kFlagBrotli) != 0;
    asset.mime = mime_type_for(asset.path);
    at += path_len + size;
    out.push_back(asset);
  }
  // find's lower_bound depends on this ordering by path.
  std::sort(out.begin(), out.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  return out;
}

std::span<const Asset> all() { return table(); }

std::span<const std::string> script_hashes() {
  static const std::vector<std::string> hashes = [] {
    std::vector<std::string> out;
    for (const char* const* h = plixta_script_hashes; *h != nullptr; ++h) out.emplace_back(*h);
    return out;
  }();
  return hashes;
}

const Asset* find(std::string_view path) {
  const auto& assets = table();
  if (path.empty() || path == "/") path = "/index.html";
  auto lookup = [&](std::string_view p) -> const Asset* {
    auto it = std::lower_bound(assets.begin(), assets.end(), p,
                               [](const Asset& a, std::string_view key) { return a.path < key; });
    return it != assets.end() && it->path == p ? &*it : nullptr;
  };
  // Any path without an asset, such as a page route like /boards/7, gets index.html instead.
  if (const Asset* a = lookup(path)) return a;
  return lookup("/index.html");
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The extension counts only when the last dot follows the last slash, so /a.b/c has none and is
  // text/plain.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "text/plain";
  const std::string_view ext = path.substr(dot);
  for (const auto& [e, type] : kTypes) {
    if (e.size() == ext.size() &&
        std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) {
          return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
        }))
      return type;
  }
  return "text/plain";
}

Result<std::string> unbrotli(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("Failed to decompress asset: brotli init");
  std::string out;
  std::size_t available_in = compressed.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::uint8_t chunk[64 * 1024];
  // Each pass lets the decoder fill one 64 KiB chunk, and the bytes it wrote are appended. The
  // loop ends on success or error, or when the input runs out before the stream ends.
  while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    rc = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Anything but success fails, and so does input left over after the stream's end.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
    return fail("Failed to decompress asset: corrupt brotli data");
  return out;
}

Result<std::string> contents(const Asset& asset) {
  if (asset.brotli) return unbrotli(asset.bytes);
  return std::string(asset.bytes);
}

}  // namespace plixta::platform::assets
