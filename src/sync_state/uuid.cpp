/*
 * Builds a random version-4 UUID from 16 bytes, taken as four 32-bit draws of a per-thread
 * random_device with the low byte first, and formatted as 8-4-4-4-12 lower-case hex.
 */
#include "sync_state/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

namespace plixta::ids {

std::string new_uuid_v4() {
  static thread_local std::random_device device;  // getrandom(2) on Linux
  std::array<std::uint8_t, 16> b{};
  for (std::size_t i = 0; i < b.size(); i += 4) {
    std::uint32_t r = device();
    for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  // Byte 6's high nibble becomes 4 (version) and byte 8's top two bits become 10 (variant).
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                     b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                     b[15]);
}

}  // namespace plixta::ids
