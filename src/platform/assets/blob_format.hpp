#pragma once
// The layout of the packed UI bundle, shared by the build-time packer and the
// run-time reader. All numbers little-endian:
//   "PLXASSET" | u32 count | count x { u32 path_len | u32 flags | u64 size | path | bytes }
// flags bit 1: the bytes are brotli-compressed (the packer sets no other bit).
#include <cstdint>
#include <string_view>

namespace plixta::platform::assets::blob {

inline constexpr std::string_view kMagic = "PLXASSET";
inline constexpr std::uint32_t kFlagBrotli = 2;

}  // namespace plixta::platform::assets::blob
