#pragma once
// Brotli compression of a whole stream at the highest quality, as the packer
// stores the UI bundle. Header-only, for the build-time packer and for test
// fixtures of stored assets; link PkgConfig::BROTLI.
#include <brotli/encode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plixta::platform::assets {

// None when the encoder fails.
inline std::optional<std::string> brotli_compress(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace plixta::platform::assets
