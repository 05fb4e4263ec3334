/*
 * Turns auth server JSON bodies into checked user and token-answer structs, and turns a token
 * answer into the session the credential store keeps. Both readers walk the object's members once
 * and fill the struct field by field. KeySeen and a bit mask refuse a repeated listed key, and the
 * mask is checked afterwards for required keys. session_from_answer works on an answer that has
 * already been read and adds its lifetime to the caller's read time.
 */
#include "cloud/types/auth_types.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>

#include "json/json.hpp"
#include "json/read.hpp"

namespace plixta::cloud {
namespace {

// Each listed key once; other keys skipped.
class KeySeen {
 public:
  // Bit i of `seen` stands for keys[i], so N must stay below 32. A listed key met a second time
  // fails; an unlisted key returns success without touching the mask.
  template <std::size_t N>
  Status first_time(std::string_view key, const std::array<std::string_view, N>& keys, std::uint32_t& seen) {
    for (std::size_t i = 0; i < N; ++i) {
      if (keys[i] != key) continue;
      if (seen & (1u << i)) return fail(json::duplicate_field(key));
      seen |= 1u << i;
      return {};
    }
    return {};
  }
};

Result<std::string> string_field(const json::Value& v) { return json::read_string(v); }

// JSON null becomes an absent value; any other non-string fails through read_string.
Result<std::optional<std::string>> optional_string_field(const json::Value& v) {
  if (v.is_null()) return std::nullopt;
  PLIXTA_TRY(auto s, json::read_string(v));
  return std::optional(std::move(s));
}

constexpr std::array<std::string_view, 4> kUserKeys{"id", "email", "created_at", "updated_at"};
constexpr std::array<std::string_view, 5> kAnswerKeys{"access_token", "refresh_token", "expires_in", "token_type",
                                                      "user"};

Result<SupabaseUser> user_from_value(const json::Value& value) {
  const json::Object* object = value.if_object();
  if (!object) return fail(json::invalid_type(value, "struct SupabaseUser"));
  SupabaseUser user;
  std::uint32_t seen = 0;
  for (const auto& [key, v] : *object) {
    PLIXTA_CHECK(KeySeen{}.first_time(key, kUserKeys, seen));
    if (key == "id") {
      PLIXTA_TRY(user.id, string_field(v));
    } else if (key == "email") {
      PLIXTA_TRY(user.email, optional_string_field(v));
    } else if (key == "created_at") {
      PLIXTA_TRY(user.created_at, string_field(v));
    } else if (key == "updated_at") {
      PLIXTA_TRY(user.updated_at, optional_string_field(v));
    }
  }
  // Bit 0 is "id" and bit 2 is "created_at" in kUserKeys, while "email" and "updated_at" may be
  // missing; an object holding only "id" fails on created_at.
  if (!(seen & 1u)) return fail(json::missing_field("id"));
  if (!(seen & 4u)) return fail(json::missing_field("created_at"));
  return user;
}

Result<std::int64_t> expires_in_field(const json::Value& v) {
  // Only a signed integer is accepted. A value the parser holds as unsigned is reported as an
  // invalid value, and anything else as a wrong type.
  if (const auto* i = v.if_int()) return *i;
  if (v.if_uint()) return fail(json::invalid_value(v, "i64"));
  return fail(json::invalid_type(v, "i64"));
}

}  // namespace

Result<SupabaseUser> read_user(std::string_view body) {
  PLIXTA_TRY(auto value, json::parse(body));
  return user_from_value(value);
}

Result<SupabaseAuthResponse> read_auth_response(std::string_view body) {
  PLIXTA_TRY(auto value, json::parse(body));
  const json::Object* object = value.if_object();
  if (!object) return fail(json::invalid_type(value, "struct SupabaseAuthResponse"));
  SupabaseAuthResponse answer;
  std::uint32_t seen = 0;
  for (const auto& [key, v] : *object) {
    PLIXTA_CHECK(KeySeen{}.first_time(key, kAnswerKeys, seen));
    if (key == "access_token") {
      PLIXTA_TRY(answer.access_token, string_field(v));
    } else if (key == "refresh_token") {
      PLIXTA_TRY(answer.refresh_token, string_field(v));
    } else if (key == "expires_in") {
      PLIXTA_TRY(answer.expires_in, expires_in_field(v));
    } else if (key == "token_type") {
      PLIXTA_TRY(answer.token_type, string_field(v));
    } else if (key == "user") {
      PLIXTA_TRY(answer.user, user_from_value(v));
    }
  }
  // All five answer keys are required and are checked in kAnswerKeys order, so the first missing
  // one is the one reported.
  for (std::size_t i = 0; i < kAnswerKeys.size(); ++i) {
    if (!(seen & (1u << i))) return fail(json::missing_field(kAnswerKeys[i]));
  }
  return answer;
}

Result<StoredCredentials> session_from_answer(const SupabaseAuthResponse& answer, time::Timestamp read_at,
                                              std::string_view email_fallback) {
  // Far beyond any real lifetime: refused rather than wrapped.
  constexpr std::int64_t kMaxSeconds = std::int64_t{100} * 365 * 24 * 3600;
  // The bound is 3,153,600,000 seconds either way, and it is checked before the seconds are added
  // to the timestamp below.
  if (answer.expires_in > kMaxSeconds || answer.expires_in < -kMaxSeconds) {
    return fail(fmt::format("expires_in {} is out of range", answer.expires_in));
  }
  // With expires_in 3600 and read_at at 12:00:00 UTC, the stored expires_at is one hour later in
  // RFC 3339; a negative expires_in gives an expiry already in the past.
  const auto expiry = read_at + std::chrono::seconds(answer.expires_in);
  return StoredCredentials{
      .user_id = answer.user.id,
      .access_token = answer.access_token,
      .refresh_token = answer.refresh_token,
      .expires_at = time::format_rfc3339(expiry),
      .user_email = answer.user.email.value_or(std::string(email_fallback)),
  };
}

}  // namespace plixta::cloud
