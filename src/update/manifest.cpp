/*
 * Parses semantic versions and the JSON update manifest. parse_version strips a leading 'v',
 * checks and drops build data after '+', keeps the pre-release after '-', and requires exactly
 * three numeric core parts. Version's ordering compares the core numbers, ranks a release above
 * any pre-release of the same core, then compares pre-release identifiers one by one.
 * read_manifest reads version, optional notes and pub_date, and the url and signature under the
 * given platform key. It wraps each field error in one common prefix.
 */
#include "update/manifest.hpp"

#include <fmt/format.h>

#include <charconv>
#include <tuple>
#include <vector>

#include "json/json.hpp"
#include "json/read.hpp"

namespace plixta::update {
namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  // Leading zeros are refused except for "0" itself, so "07" fails. from_chars rejects signs for
  // an unsigned type and reports values above the 64-bit range, so both fail too.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Allows only ASCII letters, digits, '-' and '.', and every dot-separated identifier must be
// non-empty. "beta.1" passes, while "beta..1" and ".beta" fail.
bool identifier_chars(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return !text.starts_with('.') && !text.ends_with('.') && text.find("..") == std::string_view::npos;
}

// Always yields at least one part: "a..b" gives "a", "", "b", and an empty text gives one empty
// part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

Result<std::string> field_text(const json::Object& object, std::string_view key) {
  const json::Value* value = object.find(key);
  // An absent key gives the missing-field text, and a value that is not a string gives
  // read_string's error.
  if (value == nullptr) return fail(json::missing_field(key));
  return json::read_string(*value);
}

Result<std::optional<std::string>> optional_text(const json::Object& object, std::string_view key) {
  const json::Value* value = object.find(key);
  // JSON null and absence both mean no value; any other non-string value is an error.
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  auto text = json::read_string(*value);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) return c;
  // When either side lacks a pre-release, the one without it ranks higher, because true <=> false
  // is greater. So 1.0.0 > 1.0.0-rc.1, and two releases compare equal.
  if (pre_release.empty() || other.pre_release.empty()) return pre_release.empty() <=> other.pre_release.empty();
  // Identifiers compare one by one: numbers numerically and below words.
  const auto mine = split_dots(pre_release);
  const auto theirs = split_dots(other.pre_release);
  for (std::size_t i = 0; i < mine.size() && i < theirs.size(); ++i) {
    const auto a = number(mine[i]);
    const auto b = number(theirs[i]);
    if (a && b) {
      if (*a != *b) return *a <=> *b;
    } else if (a || b) {
      return a ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = mine[i].compare(theirs[i]); c != 0) {
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // When every shared identifier ties, the side with more identifiers ranks higher, so alpha <
  // alpha.1.
  return mine.size() <=> theirs.size();
}

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // Build data after the first '+' must be valid identifiers but is then discarded, so 1.2.3+a and
  // 1.2.3+b parse to equal versions.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!identifier_chars(text.substr(plus + 1))) return std::nullopt;
    text = text.substr(0, plus);
  }
  Version v;
  // The first '-' starts the pre-release, and later hyphens stay inside it: "1.2.3-rc-1" has
  // pre-release "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!identifier_chars(v.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto parts = split_dots(text);
  if (parts.size() != 3) return std::nullopt;
  const auto major = number(parts[0]);
  const auto minor = number(parts[1]);
  const auto patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string_view target_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

Result<Manifest> read_manifest(std::string_view body, std::string_view platform) {
  auto parsed = json::parse(body);
  // Only a body that fails to parse gets the response-body wording; every later error goes through
  // bad and its manifest prefix.
  if (!parsed) return fail(fmt::format("error decoding response body: {}", parsed.error()));
  auto bad = [](std::string_view why) { return fail(fmt::format("The update manifest could not be read: {}", why)); };
  const json::Object* root = parsed->if_object();
  if (root == nullptr) return bad(json::invalid_type(*parsed, "a map"));
  Manifest m;
  auto version = field_text(*root, "version");
  if (!version) return bad(version.error());
  auto semantic = parse_version(*version);
  if (!semantic) return bad(fmt::format("invalid version `{}`", *version));
  // The published text is kept for display, and the parsed form for comparison.
  m.version = std::move(*version);
  m.parsed = std::move(*semantic);
  auto notes = optional_text(*root, "notes");
  if (!notes) return bad(notes.error());
  m.notes = std::move(*notes);
  auto date = optional_text(*root, "pub_date");
  if (!date) return bad(date.error());
  m.pub_date = std::move(*date);
  const json::Value* platforms = root->find("platforms");
  if (platforms == nullptr) return bad(json::missing_field("platforms"));
  if (platforms->if_object() == nullptr) return bad(json::invalid_type(*platforms, "a map"));
  const json::Value* entry = platforms->if_object()->find(platform);
  // A missing platform entry skips the common prefix and names the platform instead.
  if (entry == nullptr)
    return fail(fmt::format("The update manifest has no package for the platform {}", platform));
  if (entry->if_object() == nullptr) return bad(json::invalid_type(*entry, "a map"));
  auto url = field_text(*entry->if_object(), "url");
  if (!url) return bad(url.error());
  auto signature = field_text(*entry->if_object(), "signature");
  if (!signature) return bad(signature.error());
  m.url = std::move(*url);
  m.signature = std::move(*signature);
  return m;
}

}  // namespace plixta::update
