#pragma once
// minisign signatures (Ed25519, libsodium), as the updater checks a package
// before a single byte of it is written.
//
// The public key as configured: base64 of the key file's text
//   untrusted comment: minisign public key <KEY ID>
//   <base64 of "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes)>
// The signature as a manifest carries it: base64 of the signature file's text
//   untrusted comment: <text>
//   <base64 of "Ed" or "ED" | key id (8) | signature (64)>
//   trusted comment: <text>
//   <base64 of the global signature (64)>
// "ED" signs the BLAKE2b-512 digest of the package, "Ed" the package itself;
// the global signature covers the signature bytes followed by the trusted
// comment. Every failure text names the signature, so callers can tell a
// refused package from a broken download.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::update {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// Reads the configured form (base64 of the key file's text).
Result<PublicKey> parse_public_key(std::string_view base64_text);

// Success when `signature_base64` is a valid signature of `message` by `key`.
Status verify_signature(std::string_view message, std::string_view signature_base64, const PublicKey& key);

// The key id as minisign prints it: 16 upper-case hex digits, last byte first.
std::string key_id_text(const std::array<unsigned char, 8>& key_id);

}  // namespace plixta::update
