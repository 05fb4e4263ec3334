#pragma once
// The signed-in user's account preferences: the `preferences` column of the
// user's `user_profiles` row, read and replaced whole. The core does not
// interpret the value; the backend's row rules decide what a token may see.
#include <cstddef>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "cloud/token_refresh/token_refresh.hpp"
#include "json/value.hpp"
#include "util/result.hpp"

namespace plixta::cloud {

inline constexpr std::size_t kMaxPreferencesBytes = 8192;

// At most 128 bytes of letters, digits, "_" and "-".
bool is_valid_profile_id(std::string_view user_id);
// The compact JSON text of an object of at most 8192 bytes.
Result<std::string> validate_preferences(const json::Value& preferences);

// The stored value, or null when the row or its column is missing.
boost::asio::awaitable<Result<json::Value>> get_account_preferences(TokenRefresher& tokens, std::string user_id);
boost::asio::awaitable<Status> set_account_preferences(TokenRefresher& tokens, std::string user_id,
                                                       json::Value preferences);

}  // namespace plixta::cloud
