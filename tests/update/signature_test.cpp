// The package signature check: only the release key's signature over exactly
// these bytes passes; every other signature file is refused with a text that
// names the signature.
#include <gtest/gtest.h>

#include <string>

#include "update/minisign.hpp"
#include "update/minisign_fixture.hpp"

namespace plixta::update {
namespace {

using testing::base64;
using testing::KeyPair;

// Replaces only the first occurrence of from; text without it comes back unchanged.
std::string replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(PackageSignature, OnlyTheKeysSignatureOverTheseBytesPasses) {
  const KeyPair release = KeyPair::make();
  const KeyPair other = KeyPair::make();
  KeyPair same_id_other_key = KeyPair::make();
  // Copying the release id lets this key's signature match on id, so it fails only at the
  // cryptographic check, which the cases expect to be reported as a mismatch rather than another
  // key.
  same_id_other_key.id = release.id;
  const std::string package = std::string(4096, 'p') + "the new executable";
  const auto key = parse_public_key(release.public_key_setting());
  ASSERT_TRUE(key) << key.error();

  // The plain four-line file; most cases wrap it, or an altered copy of it, in base64.
  const std::string good = release.signature_file(package);
  struct Case {
    const char* name;
    std::string message;
    std::string signature;  // base64 of the file
    const char* error;      // null: passes
  };
  // A null error means the case must pass; otherwise the error must start with that text. In
  // "three lines", rfind starting two bytes from the end skips the final newline and finds the one
  // ending the third line, so the copy keeps exactly three lines.
  const Case cases[] = {
      {"good, prehashed", package, base64(good), nullptr},
      {"good, legacy", package, release.signature_setting(package, false), nullptr},
      {"other bytes", package + "!", base64(good), "The update signature does not match the package"},
      {"truncated package", package.substr(0, package.size() - 1), base64(good),
       "The update signature does not match the package"},
      {"empty package", "", base64(good), "The update signature does not match the package"},
      {"another key", package, other.signature_setting(package), "The update signature was made with another key"},
      {"another key with the same id", package, same_id_other_key.signature_setting(package),
       "The update signature does not match the package"},
      {"altered trusted comment", package, base64(replace(good, "file:plixta", "file:other")),
       "The update signature's trusted comment does not verify"},
      {"not base64", package, "%%%not base64%%%", "The update signature could not be read: it is not base64 text"},
      {"signature file not base64-wrapped", package, good, "The update signature could not be read"},
      {"three lines", package, base64(good.substr(0, good.rfind('\n', good.size() - 2) + 1)),
       "The update signature could not be read: it does not have four lines"},
      {"no untrusted comment", package, base64(replace(good, "untrusted comment: ", "comment: ")),
       "The update signature could not be read: the untrusted comment line is missing"},
      {"no trusted comment", package, base64(replace(good, "trusted comment: timestamp", "timestamp")),
       "The update signature could not be read: the trusted comment line is missing"},
      {"cut signature line", package, base64(replace(good, "\ntrusted", "==\ntrusted")),
       "The update signature could not be read"},
      {"unknown algorithm", package, base64(replace(good, "\nRU", "\nXX")),
       "The update signature could not be read"},
      {"empty", package, "", "The update signature could not be read"},
  };
  for (const Case& c : cases) {
    const Status result = verify_signature(c.message, c.signature, *key);
    if (c.error == nullptr) {
      EXPECT_TRUE(result) << c.name << ": " << result.error();
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.name << ": " << result.error();
    }
  }
}

TEST(PackageSignature, MalformedPublicKeysAreRefused) {
  const KeyPair release = KeyPair::make();
  EXPECT_TRUE(parse_public_key(release.public_key_setting()));
  // 152 characters: the inner text is the 56-byte comment line, the 56-character base64 of the
  // 42-byte packed key and a newline, 113 bytes, and base64 of 113 bytes is 38 groups of 4.
  EXPECT_EQ(release.public_key_setting().size(), 152u) << "the configured form of a key";
  // The bad values fail at different stages: empty input, text that is not base64, a file with
  // only the comment line, and files whose key line or comment line is wrong.
  for (const std::string& bad : {std::string(""), std::string("not base64!"), base64("untrusted comment: x\n"),
                                 base64("untrusted comment: x\nRWRhdGE=\n"), base64("no comment\nRWQ=\n")}) {
    const auto key = parse_public_key(bad);
    ASSERT_FALSE(key) << bad;
    EXPECT_TRUE(key.error().starts_with("The update public key could not be read")) << key.error();
  }
}

}  // namespace
}  // namespace plixta::update
