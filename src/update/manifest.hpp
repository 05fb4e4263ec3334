#pragma once
// The update manifest, a static JSON document at the configured address:
//   {"version": "0.9.0", "notes": "…", "pub_date": "2026-12-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// `notes` and `pub_date` may be absent; the platform entry of this build must
// be there. Versions are semantic versions, a leading "v" allowed.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace plixta::update {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty for a release
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const = default;
};

// "1.2.3", "v1.2.3", "1.2.3-beta.1", "1.2.3+build" (build data is ignored).
std::optional<Version> parse_version(std::string_view text);

struct Manifest {
  std::string version;  // as published
  Version parsed;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // of this platform's package
  std::string signature;  // base64 of the minisign signature file
};

// "linux-x86_64" and the like: the manifest key of this build's packages.
std::string_view target_platform();

// Reads the body for `platform`. A body that is not JSON fails with
// "error decoding response body: …"; a field that is missing or of the wrong
// kind, a version that is not a version, or no entry for `platform` each fail
// with their own text.
Result<Manifest> read_manifest(std::string_view body, std::string_view platform);

}  // namespace plixta::update
