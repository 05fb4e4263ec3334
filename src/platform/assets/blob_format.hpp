#pragma once
// The layout of the packed UI bundle, shared by the build-time packer and the
// run-time reader. All numbers little-endian:
//   "PLXASSET" | u32 count | count x { u32 path_len | u32 flags | u64 size | path | bytes }
// flags bit 0: the bytes are gzip-compressed; bit 1: brotli-compressed.
#include <cstdint>
#include <string_view>

namespace plixta::platform::assets::blob {

inline constexpr std::string_view kMagic = "PLXASSET";
inline constexpr std::uint32_t kFlagGzip = 1;
inline constexpr std::uint32_t kFlagBrotli = 2;

}  // namespace plixta::platform::assets::blob
