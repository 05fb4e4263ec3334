/*
 * Creates fresh Ed25519 key pairs with libsodium and writes them in minisign's text formats, each
 * then wrapped in an outer base64 layer as the updater expects. A key pair carries a random 8-byte
 * id independent of its keys, so a test can give two different keys the same id. The signature
 * file holds a signature over the package, or over its BLAKE2b digest when prehashed, plus a
 * global signature that also covers the trusted comment.
 */
#pragma once
// Key pairs and minisign files made at test time, in the forms the updater
// reads: base64 of the key file's text, base64 of the signature file's text.
#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace plixta::update::testing {

inline std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL, which is written and then trimmed.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

struct KeyPair {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

  static KeyPair make() {
    if (sodium_init() < 0) std::abort();
    KeyPair k;
    crypto_sign_keypair(k.pk.data(), k.sk.data());
    // The id is random, not derived from the key.
    randombytes_buf(k.id.data(), k.id.size());
    return k;
  }

  std::string public_key_setting() const {
    // The packed key is the two-byte marker, the 8-byte id and the 32-byte public key, 42 bytes in
    // all.
    std::string packed = "Ed";
    packed.append(reinterpret_cast<const char*>(id.data()), id.size());
    packed.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return base64("untrusted comment: minisign public key 0000000000000000\n" + base64(packed) + "\n");
  }

  std::string raw_sign(std::string_view message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk.data());
    return sig;
  }

  // The signature file's four lines (before the outer base64).
  std::string signature_file(std::string_view message, bool prehashed = true,
                             std::string_view trusted = "timestamp:1700000000\tfile:plixta") const {
    std::string signed_bytes;
    // Prehashed signing signs the 64-byte BLAKE2b digest and marks the packed signature with "ED";
    // the legacy form signs the message itself under "Ed".
    if (prehashed) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), nullptr, 0);
      signed_bytes = raw_sign(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    } else {
      signed_bytes = raw_sign(message);
    }
    std::string packed = prehashed ? "ED" : "Ed";
    packed.append(reinterpret_cast<const char*>(id.data()), id.size());
    packed += signed_bytes;
    // The global signature covers the signature bytes followed by the trusted comment text, so
    // editing the comment breaks it while the package signature still holds.
    const std::string global = raw_sign(signed_bytes + std::string(trusted));
    return "untrusted comment: signature from minisign secret key\n" + base64(packed) + "\ntrusted comment: " +
           std::string(trusted) + "\n" + base64(global) + "\n";
  }

  std::string signature_setting(std::string_view message, bool prehashed = true) const {
    return base64(signature_file(message, prehashed));
  }
};

}  // namespace plixta::update::testing
