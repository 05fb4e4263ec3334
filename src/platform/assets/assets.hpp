#pragma once
// The UI bundle embedded in the executable at build time (see packer.cpp).
// Both hosts serve the page from here: the desktop's custom scheme and the
// loopback test host.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.hpp"
#include "util/result.hpp"

namespace plixta::platform::assets {

// The asset of `path` ("/", "/index.html", "/assets/x.js"); a path without an
// asset answers index.html, so the page's own routes all load the entry page.
// Never null: the bundle always holds index.html.
const Asset* find(std::string_view path);

// Every embedded asset, sorted by path.
std::span<const Asset> all();

// The page policy's source expressions for the bundle's scripts, computed when
// the bundle was packed: "'sha256-<base64 digest>'" per JavaScript file, sorted.
std::span<const std::string> script_hashes();

// The stored bytes as served without compression (decompressed when stored
// brotli-compressed).
Result<std::string> contents(const Asset& asset);

// Content type by file extension; an unknown extension is "text/plain".
std::string_view mime_type_for(std::string_view path);

// Reads a packed blob (the format of blob_format.hpp). The assets point into
// `blob`, which must outlive them.
Result<std::vector<Asset>> read_blob(std::string_view blob);

// brotli decompression of a whole stream.
Result<std::string> unbrotli(std::string_view compressed);

}  // namespace plixta::platform::assets
