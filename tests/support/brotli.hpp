#pragma once
// Brotli compression for fixtures of assets stored the way the packer stores
// the UI bundle. Link PkgConfig::BROTLI.
#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace plixta::testing {

inline std::string brotli_compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

}  // namespace plixta::testing
