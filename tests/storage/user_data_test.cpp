/*
 * Tests how user_data finds its folders under the fixture's fresh root with nobody signed in. The
 * active data folder follows the current user, and invalid user ids are refused without changing
 * it. A custom location from config.json is used only while it exists and the file passes strict
 * reading rules. Listing users skips unsuitable names, and a table checks is_relative_slash_path.
 */
#include "user_data/user_data.hpp"

#include <gtest/gtest.h>

#include "storage_fixture.hpp"

namespace plixta::testing {
namespace {

using UserDataTest = StorageFixture;

TEST_F(UserDataTest, ActiveFolderFollowsTheCurrentUser) {
  auto app = root_ / "com.plixta.desktop";
  // Signed out, the data folder is "local" under the application folder.
  EXPECT_EQ(*user_data::current_data_dir(), app / "local");
  ASSERT_TRUE(user_data::set_current_user(std::string("u1")));
  EXPECT_EQ(*user_data::current_data_dir(), app / "users" / "u1");
  EXPECT_EQ(*user_data::images_dir(), app / "users" / "u1" / "images");

  const std::pair<std::string, std::string> refused[] = {{"", "User ID cannot be empty"},
                                                          {"../x", "User ID contains invalid characters"}};
  // Each refused id leaves the signed-in user u1 in place.
  for (const auto& [id, text] : refused) {
    auto result = user_data::set_current_user(id);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), text);
    EXPECT_EQ(user_data::current_user_id(), "u1");
  }
  // Passing nullopt signs out, and the folder returns to "local".
  ASSERT_TRUE(user_data::set_current_user(std::nullopt));
  EXPECT_EQ(*user_data::current_data_dir(), app / "local");
}

TEST_F(UserDataTest, CustomLocationWhenReachable) {
  auto custom = root_ / "elsewhere";
  std::filesystem::create_directories(custom);
  write(root_ / "com.plixta.desktop" / "config.json",
        "{\"version\":\"1.0.0\",\"dataDirectory\":\"" + custom.string() + "\"}");
  EXPECT_EQ(*user_data::local_data_dir(), custom / "local");
  std::filesystem::remove_all(custom);
  // Once the custom folder is removed, the default local folder is used again.
  EXPECT_EQ(*user_data::local_data_dir(), root_ / "com.plixta.desktop" / "local");
}

// Only a valid config.json names a custom location; an invalid one counts as
// the defaults (the application data root) and is left as it is.
TEST_F(UserDataTest, ConfigFileReadingRules) {
  auto app = root_ / "com.plixta.desktop";
  auto custom = root_ / "elsewhere";
  std::filesystem::create_directories(custom);
  const std::string dir = "\"" + custom.string() + "\"";
  // Any text version is accepted, and extra keys are ignored. A missing or non-text version, a
  // null or numeric dataDirectory, a repeated key, trailing text or an array all mean the
  // defaults.
  const std::pair<std::string, bool> cases[] = {
      {R"({"version":"2.0","dataDirectory":)" + dir + "}", true},
      {R"({"dataDirectory":)" + dir + R"(,"migratedAt":null,"other":[1],"version":"1.0.0"})", true},
      {R"({"version":"1.0.0","dataDirectory":null})", false},
      {R"({"dataDirectory":)" + dir + "}", false},                                 // no version
      {R"({"version":1,"dataDirectory":)" + dir + "}", false},                     // version not text
      {R"({"version":"1","dataDirectory":)" + dir + R"(,"dataDirectory":"/x"})", false},  // key twice
      {R"({"version":"1","dataDirectory":)" + dir + "} x", false},                 // trailing text
      {R"({"version":"1","dataDirectory":7})", false},
      {R"(["1",)" + dir + ",null]", false},                                        // no array form
  };
  for (const auto& [text, uses_custom] : cases) {
    write(app / "config.json", text);
    // resolve_data_dir answers the root itself, either the custom folder or the application
    // folder, not its "local" subfolder.
    EXPECT_EQ(*user_data::resolve_data_dir(), uses_custom ? custom : app) << text;
    // config.json is never rewritten, even when it is invalid.
    EXPECT_EQ(read(app / "config.json"), text);
  }
}

TEST_F(UserDataTest, ListUsersSkipsWhatIsNoUserFolder) {
  EXPECT_TRUE(user_data::list_users()->empty());
  auto users = root_ / "com.plixta.desktop" / "users";
  // Names with a dot or a blank are skipped, as is the plain file u3. The ids are sorted because
  // the listing order is not fixed.
  for (auto name : {"u1", "has.dot", "has blank", "u2"}) std::filesystem::create_directories(users / name);
  write(users / "u3", "a file");
  auto ids = *user_data::list_users();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"u1", "u2"}));
}

TEST(RelativeSlashPathTest, Table) {
  // A path passes only if it contains a forward slash and is not absolute, so "a/" passes. A bare
  // name, a leading slash, a backslash, a drive prefix, a data URL and the empty string all fail.
  const std::pair<std::string, bool> cases[] = {{"u1/b2/p.webp", true}, {"p.webp", false},      {"/u1/p.webp", false},
                                                {"u1\\p.webp", false},   {"C:/x/p.webp", false}, {"data:image/png;base64,x", false},
                                                {"a/", true},            {"", false}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(user_data::is_relative_slash_path(text), expected) << text;
}

}  // namespace
}  // namespace plixta::testing
