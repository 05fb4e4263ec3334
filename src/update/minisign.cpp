/*
 * Checks minisign signatures with libsodium. The configured key and the signature both arrive as
 * base64 of a minisign text file. Each is decoded, split into lines, and its packed line decoded
 * again into fixed-size fields. verify_signature starts libsodium once and requires the
 * signature's key id to match the key. It then verifies the Ed25519 signature over the message or
 * its BLAKE2b digest, and finally the global signature over the signature bytes plus the trusted
 * comment. It succeeds only when both checks pass.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include <cstring>
#include <vector>

namespace plixta::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // The static runs sodium_init once, under thread-safe initialisation, and remembers the result,
  // so a failed start is never retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Base64 (standard alphabet, padding required) → bytes.
Result<std::string> decode_base64(std::string_view text) {
  // Allots three bytes per four characters plus slack; length then gives the real size.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // The end check rejects any text where decoding stopped before the last character, so only a
  // whole-string decode succeeds.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("it is not base64 text");
  out.resize(length);
  return out;
}

// Strips trailing carriage returns, spaces and tabs, so CRLF files read the same as LF files.
std::string_view trim_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// The file's lines without line ends; a final empty line is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Blank lines in the middle are kept as empty entries and count toward the line totals the
  // parsers require. "a\nb\n" gives two lines.
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(trim_line_end(text.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global{};
};

Result<Signature> parse_signature(std::string_view base64_text) {
  auto bad = [](std::string_view why) { return fail(fmt::format("The update signature could not be read: {}", why)); };
  auto file = decode_base64(base64_text);
  if (!file) return bad(file.error());
  const auto lines = split_lines(*file);
  // A fifth line, even a blank one in the middle, refuses the file.
  if (lines.size() != 4) return bad("it does not have four lines");
  if (!lines[0].starts_with(kUntrusted)) return bad("the untrusted comment line is missing");
  if (!lines[2].starts_with(kTrusted)) return bad("the trusted comment line is missing");
  auto packed = decode_base64(lines[1]);
  if (!packed) return bad(fmt::format("its signature line: {}", packed.error()));
  // 2 + 8 + 64 = 74 bytes: the algorithm tag, the key id and the signature.
  if (packed->size() != 2 + 8 + crypto_sign_BYTES) return bad("its signature line has the wrong length");
  Signature s;
  // Case matters: "ED" marks the prehashed form, "Ed" the plain one, and anything else is refused.
  const std::string_view algorithm = std::string_view(*packed).substr(0, 2);
  if (algorithm == "ED") {
    s.prehashed = true;
  } else if (algorithm != "Ed") {
    return bad("it uses an unknown algorithm");
  }
  std::memcpy(s.key_id.data(), packed->data() + 2, 8);
  std::memcpy(s.signature.data(), packed->data() + 10, crypto_sign_BYTES);
  // The comment is kept without its prefix and without the trailing white space trim_line_end
  // removed; the global signature is checked against exactly these bytes.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global) return bad(fmt::format("its global signature line: {}", global.error()));
  if (global->size() != crypto_sign_BYTES) return bad("its global signature line has the wrong length");
  std::memcpy(s.global.data(), global->data(), crypto_sign_BYTES);
  return s;
}

}  // namespace

std::string key_id_text(const std::array<unsigned char, 8>& key_id) {
  std::string out;
  // For example, id bytes 01 02 03 04 05 06 07 08 print as 0807060504030201.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view base64_text) {
  auto bad = [](std::string_view why) { return fail(fmt::format("The update public key could not be read: {}", why)); };
  auto file = decode_base64(base64_text);
  if (!file) return bad(file.error());
  const auto lines = split_lines(*file);
  // Exactly two lines with the untrusted comment first; the packed line must be 2 + 8 + 32 bytes
  // beginning with "Ed".
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return bad("it is not a minisign public key file");
  auto packed = decode_base64(lines[1]);
  if (!packed) return bad(packed.error());
  if (packed->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !packed->starts_with("Ed"))
    return bad("it is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), packed->data() + 2, 8);
  std::memcpy(key.key.data(), packed->data() + 10, crypto_sign_PUBLICKEYBYTES);
  return key;
}

Status verify_signature(std::string_view message, std::string_view signature_base64, const PublicKey& key) {
  if (!sodium_ready()) return fail("The update signature could not be checked: libsodium failed to start");
  auto s = parse_signature(signature_base64);
  if (!s) return fail(s.error());
  // A key id mismatch is reported before any cryptography, with both ids in minisign's printed
  // form.
  if (s->key_id != key.key_id)
    return fail(fmt::format("The update signature was made with another key ({}, expected {})", key_id_text(s->key_id),
                            key_id_text(key.key_id)));
  int checked = -1;
  if (s->prehashed) {
    // The prehashed form hashes the whole message with unkeyed BLAKE2b at its 64-byte maximum
    // output, and the Ed25519 signature is checked over that digest.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    checked = crypto_sign_verify_detached(s->signature.data(), digest, sizeof digest, key.key.data());
  } else {
    checked = crypto_sign_verify_detached(s->signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size(), key.key.data());
  }
  if (checked != 0) return fail("The update signature does not match the package");
  // The global message is the 64 signature bytes followed by the trusted comment text, so a
  // changed trusted comment fails here even after the package signature passed.
  std::string global_message(reinterpret_cast<const char*>(s->signature.data()), s->signature.size());
  global_message += s->trusted_comment;
  if (crypto_sign_verify_detached(s->global.data(), reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return fail("The update signature's trusted comment does not verify");
  return {};
}

}  // namespace plixta::update
