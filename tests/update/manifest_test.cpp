// Reading the update manifest and comparing versions.
#include <gtest/gtest.h>

#include <string>

#include "update/manifest.hpp"

namespace plixta::update {
namespace {

// Selects which entry of platforms the reader returns; entries for other platforms are ignored.
constexpr std::string_view kPlatform = "linux-x86_64";

TEST(UpdateManifest, ReadsThePackageOfThisPlatform) {
  const auto m = read_manifest(
      R"({"version":"v0.9.0","notes":"Faster boards","pub_date":"2026-12-01T00:00:00Z",
          "platforms":{"windows-x86_64":{"url":"https://x/w.exe","signature":"w"},
                       "linux-x86_64":{"url":"https://x/plixta","signature":"c2ln"}}})",
      kPlatform);
  ASSERT_TRUE(m) << m.error();
  // The version text is kept as written, with its leading v, while parsed holds the numeric parts.
  EXPECT_EQ(m->version, "v0.9.0");
  EXPECT_EQ(m->parsed, (Version{0, 9, 0, ""}));
  EXPECT_EQ(m->notes, "Faster boards");
  EXPECT_EQ(m->pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(m->url, "https://x/plixta");
  EXPECT_EQ(m->signature, "c2ln");
  // A manifest with only a version and this platform's entry is accepted; notes and pub_date are
  // optional and come back empty.
  const auto bare = read_manifest(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})", kPlatform);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->notes);
  EXPECT_FALSE(bare->pub_date);
}

TEST(UpdateManifest, BadManifestsAreRefusedWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"<html>captive portal</html>", "error decoding response body: "},
      {"", "error decoding response body: "},
      {"[]", "The update manifest could not be read: invalid type: sequence, expected a map"},
      {R"({"platforms":{}})", "The update manifest could not be read: missing field `version`"},
      {R"({"version":9,"platforms":{}})", "The update manifest could not be read: invalid type: integer `9`, expected a string"},
      {R"({"version":"latest","platforms":{}})", "The update manifest could not be read: invalid version `latest`"},
      {R"({"version":"1.2","platforms":{}})", "The update manifest could not be read: invalid version `1.2`"},
      {R"({"version":"1.2.03","platforms":{}})", "The update manifest could not be read: invalid version `1.2.03`"},
      {R"({"version":"1.2.3"})", "The update manifest could not be read: missing field `platforms`"},
      {R"({"version":"1.2.3","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
       "The update manifest has no package for the platform linux-x86_64"},
      {R"({"version":"1.2.3","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "The update manifest could not be read: missing field `url`"},
      {R"({"version":"1.2.3","platforms":{"linux-x86_64":{"url":"u"}}})",
       "The update manifest could not be read: missing field `signature`"},
      {R"({"version":"1.2.3","notes":5,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
       "The update manifest could not be read: invalid type: integer `5`, expected a string"},
  };
  // Errors are matched by prefix, so the detail the JSON decoder appends may vary; a body that is
  // not JSON at all gets a different prefix from JSON of the wrong shape, and a version like
  // 1.2.03 with a leading zero is refused.
  for (const auto& [body, error] : cases) {
    const auto m = read_manifest(body, kPlatform);
    ASSERT_FALSE(m) << body;
    EXPECT_TRUE(m.error().starts_with(error)) << body << " → " << m.error();
  }
}

TEST(UpdateManifest, VersionsOrderAsSemanticVersions) {
  // Pairs in ascending order: numeric parts compare as numbers (0.9.9 < 0.10.0), a pre-release
  // sorts below its release, numeric pre-release parts compare as numbers (beta.2 < beta.10) and
  // below alphanumeric ones (1 < alpha).
  const std::pair<const char*, const char*> ascending[] = {
      {"0.8.11", "0.8.12"}, {"0.8.11", "0.9.0"},        {"0.9.9", "0.10.0"},          {"0.8.11", "1.0.0"},
      {"1.0.0-beta", "1.0.0"}, {"1.0.0-alpha", "1.0.0-beta"}, {"1.0.0-beta.2", "1.0.0-beta.10"}, {"1.0.0-1", "1.0.0-alpha"},
  };
  for (const auto& [lower, higher] : ascending) {
    EXPECT_LT(*parse_version(lower), *parse_version(higher)) << lower << " < " << higher;
  }
  // A leading v and build metadata after + do not affect equality.
  EXPECT_EQ(*parse_version("v1.2.3+build.5"), *parse_version("1.2.3"));
  // Refused: too few or too many parts, non-numeric or negative parts, an empty pre-release after
  // -, an empty part and leading whitespace.
  for (const char* bad : {"", "1", "1.2.3.4", "a.b.c", "1.2.-3", "1.2.3-", "1..3", " 1.2.3"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace plixta::update
